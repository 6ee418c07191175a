#pragma once
// The UI system: canvases, the pointer (presses and clicks), focus and typing, canvas drawing
// and the GUI pass.
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/render/draw_list.h"
#include "engine/ui/gui.h"
#include "engine/ui/rect_transform.h"

namespace stage {

class Canvas;
class Graphic;
class InputField;
class RenderSystem;
class Selectable;

// Each frame before update(): layout groups, then touch 0 (which mouse button 0 mirrors): a
// press on the top-most interactable selectable under it, a click when it is released over the
// same one; then typing into the focused input field. Touches are not consumed: the world sees
// them too. Draws through the RenderSystem when there is one; everything else works without.
class UiSystem : public WorldSystem, public DrawContributor {
 public:
  explicit UiSystem(World& world);
  ~UiSystem() override;
  UiSystem(const UiSystem&) = delete;
  UiSystem& operator=(const UiSystem&) = delete;

  // Canvases register while enabled on an active object.
  void addCanvas(Canvas* canvas);
  void removeCanvas(Canvas* canvas);
  // The registered canvases in drawing order: by sort order, then hierarchy order.
  std::vector<Canvas*> canvases() const;

  // The top-most raycast-target graphic at a screen point (pixels, origin bottom-left), among
  // canvases from the highest sort order down and, within one, from the last in hierarchy
  // order back; nullptr when there is none.
  Graphic* hitTest(Vec2 screen) const;
  // The selectable a press at the point reaches: the first enabled one on the hit graphic's
  // object or above it, if interactable (one that is not blocks the press).
  Selectable* selectableAt(Vec2 screen) const;

  InputField* focused() const { return focused_.get(); }
  void setFocus(InputField* field);  // nullptr: none; the field that loses it ends its edit
  // Forgets the focus if the field has it, with no callbacks (the field is going away).
  void dropFocus(InputField* field);
  Selectable* pressed() const { return pressed_.get(); }

  // Lays out every canvas's layout groups and updates the selectables' tints.
  void refresh();

  // The GUI pass: labels of this frame's onGUI() calls.
  void addLabel(const Rect& r, const std::string& text, const GuiStyle& style);
  std::size_t labelCount() const { return labels_.size(); }

  void beforeUpdate() override;
  void render() override;
  void collect(DrawList& list, Vec2 screenSize) override;
  void collectGui(DrawList& list, Vec2 screenSize) override;

 private:
  struct Label {
    Rect rect;
    std::string text;
    GuiStyle style;
  };
  struct Entry {
    Graphic* graphic;
    UiFrame frame;
  };
  void attachRenderer();
  // The canvas's graphics in drawing order, with their frames.
  void gather(Canvas& canvas, Vec2 screen, std::vector<Entry>& out) const;
  void refreshCanvas(Canvas& canvas, Vec2 screen);
  void handlePointer();
  void handleTyping();

  World& world_;
  RenderSystem* renderer_ = nullptr;
  std::vector<Ref<Canvas>> canvases_;
  Ref<Selectable> pressed_;
  int pressedFinger_ = -1;
  Ref<InputField> focused_;
  std::vector<Label> labels_;
};

// The world's UI system, created and added on first use.
UiSystem& ui(World& world);

// Registers the UI component types under their scene-file names, and the font asset loader.
void registerUiTypes();

}  // namespace stage
