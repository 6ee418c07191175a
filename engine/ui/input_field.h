#pragma once
// A one-line text entry: focused by a click, typed into from the frame's text input.
#include <string>

#include "engine/core/object.h"
#include "engine/ui/button.h"

namespace stage {

class Text;

enum class ContentType { Standard, IntegerNumber };

// While focused, the frame's typed text is appended (filtered by contentType, up to
// characterLimit characters; 0 is no limit), Backspace removes the last character and Return
// ends the edit. A press anywhere else also ends it. The text is shown in textComponent, the
// placeholder is enabled while the text is empty. Disabling the field drops the focus without
// onEndEdit.
class InputField : public Selectable {
 public:
  static void describe(Describe<InputField>& d);

  std::string text;  // set it from code with setText, which also shows it
  Ref<Text> textComponent;
  Ref<Text> placeholder;
  int characterLimit = 0;
  ContentType contentType = ContentType::Standard;

  UiEvent<const std::string&> onValueChanged;  // each change of the text
  UiEvent<const std::string&> onEndEdit;       // the edit ended (Return, a press elsewhere, focus moved)

  // Sets the text (filtered and cut to the limit like typing); onValueChanged if it changed.
  void setText(const std::string& value);
  bool isFocused() const;
  // Takes the focus (from another field, which ends its edit) / gives it up, ending the edit.
  void activate();
  void deactivate();

  void onEnable() override;
  void onDisable() override;

  // Applies one frame of typing: text typed, then Backspace, then Return. Called by the UI
  // system for the focused field.
  void applyTyping(const std::string& typed, bool backspace, bool submit);

 protected:
  void pointerClick() override;

 private:
  // The value with the content type's filter and the limit applied.
  std::string accept(const std::string& value) const;
  void show();
  void changed();
};

}  // namespace stage
