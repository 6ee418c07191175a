#pragma once
// Things the pointer presses: the Selectable base (interactable, colour tint), and buttons.
#include <algorithm>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/op_binding.h"

namespace stage {

class Graphic;

// Callbacks added from code. A callback removed while the event runs is not called; one added
// while it runs waits for the next time. A callback that throws is logged and the rest still run.
template <class... Args>
class UiEvent {
 public:
  // The callback is copied and kept until removed; the id removes it.
  int addListener(std::function<void(Args...)> f) {
    listeners_.emplace_back(next_, std::move(f));
    return next_++;
  }
  void removeListener(int id) { std::erase_if(listeners_, [id](const auto& l) { return l.first == id; }); }
  void removeAllListeners() { listeners_.clear(); }
  std::size_t listenerCount() const { return listeners_.size(); }
  // Calls each callback in the order added; what names the event in log lines.
  void invoke(const std::string& what, Args... args);

 private:
  std::vector<std::pair<int, std::function<void(Args...)>>> listeners_;
  int next_ = 1;
};

// Base of the components the pointer presses. Its target graphic (by default the Graphic on the
// same object) is tinted: normalColor, pressedColor while pressed with the pointer over it, or
// disabledColor while not interactable.
class Selectable : public Component {
 public:
  static void describe(Describe<Selectable>& d);

  bool interactable = true;
  Ref<Graphic> targetGraphic;
  Color normalColor = Color::white();
  Color pressedColor{0.784f, 0.784f, 0.784f, 1};
  Color disabledColor{0.784f, 0.784f, 0.784f, 0.5f};

  // Interactable, enabled and on an active object.
  bool isInteractable() const;
  // Held down by the pointer (which may have moved off it).
  bool isPressed() const { return pressed_; }
  Graphic* tintTarget() const;
  // Sets the target's tint from the current state.
  void updateTint();

  void onDisable() override;

 protected:
  // A press and a release over this selectable.
  virtual void pointerClick() {}

 private:
  friend class UiSystem;
  bool pressed_ = false;
  bool pointerOver_ = false;
};

// Calls its onClick bindings (from scene files), then its code listeners, when clicked.
class Button : public Selectable {
 public:
  static void describe(Describe<Button>& d);

  std::vector<OpBinding> onClick;

  // Code listeners; removeAllListeners leaves the scene file's bindings alone.
  int addListener(std::function<void()> f) { return listeners_.addListener(std::move(f)); }
  void removeListener(int id) { listeners_.removeListener(id); }
  void removeAllListeners() { listeners_.removeAllListeners(); }
  std::size_t listenerCount() const { return listeners_.listenerCount(); }

  // What a click does: the bindings, then the listeners.
  void click();
  // Clicks so far (for scene dumps).
  int clickCount() const { return clicks_; }

 protected:
  void pointerClick() override;

 private:
  UiEvent<> listeners_;
  int clicks_ = 0;
};

template <class... Args>
void UiEvent<Args...>::invoke(const std::string& what, Args... args) {
  std::vector<int> ids;
  ids.reserve(listeners_.size());
  for (const auto& l : listeners_) ids.push_back(l.first);
  for (int id : ids) {
    auto it = std::find_if(listeners_.begin(), listeners_.end(), [id](const auto& l) { return l.first == id; });
    if (it == listeners_.end()) continue;
    // A copy: the callback may remove itself.
    std::function<void(Args...)> f = it->second;
    try {
      f(args...);
    } catch (const std::exception& e) {
      logException(what, e);
    }
  }
}

}  // namespace stage
