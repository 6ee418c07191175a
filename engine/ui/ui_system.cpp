#include "engine/ui/ui_system.h"

#include <algorithm>
#include <memory>

#include "engine/core/input.h"
#include "engine/core/registry.h"
#include "engine/render/font.h"
#include "engine/render/render_system.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/layout_group.h"
#include "engine/ui/text.h"

namespace stage {
namespace {

// Where an object is in the hierarchy: its root's place among the roots, then its place among
// its siblings at each level down.
std::vector<std::size_t> hierarchyKey(const SceneObject& o, const std::vector<SceneObject*>& roots) {
  std::vector<std::size_t> key;
  const SceneObject* at = &o;
  for (; at->parent(); at = at->parent()) {
    const auto& siblings = at->parent()->children();
    key.push_back(static_cast<std::size_t>(std::find(siblings.begin(), siblings.end(), at) - siblings.begin()));
  }
  key.push_back(static_cast<std::size_t>(std::find(roots.begin(), roots.end(), at) - roots.begin()));
  std::reverse(key.begin(), key.end());
  return key;
}

bool visible(const SceneObject& o) { return !o.destroyed() && o.activeInHierarchy(); }

}  // namespace

UiSystem::UiSystem(World& world) : world_(world) { attachRenderer(); }

UiSystem::~UiSystem() {
  // At the world's end the renderer may have gone first: only one still among the world's
  // systems is told.
  if (renderer_ && world_.system<RenderSystem>() == renderer_) renderer_->removeContributor(this);
}

void UiSystem::attachRenderer() {
  if (renderer_) return;
  if (RenderSystem* r = world_.system<RenderSystem>()) {
    r->addContributor(this);
    renderer_ = r;
  }
}

// ---- canvases ----

void UiSystem::addCanvas(Canvas* canvas) {
  if (!canvas) return;
  for (const Ref<Canvas>& c : canvases_)
    if (c.get() == canvas) return;
  canvases_.emplace_back(canvas);
}

void UiSystem::removeCanvas(Canvas* canvas) {
  std::erase_if(canvases_, [canvas](const Ref<Canvas>& c) { return !c || c.get() == canvas; });
}

std::vector<Canvas*> UiSystem::canvases() const {
  struct Keyed {
    Canvas* canvas;
    std::vector<std::size_t> key;
  };
  const std::vector<SceneObject*> roots = world_.roots();
  std::vector<Keyed> keyed;
  for (const Ref<Canvas>& r : canvases_) {
    Canvas* c = r.get();
    if (!c || c->destroyed() || !c->isActiveAndEnabled() || c->object().destroyed()) continue;
    keyed.push_back({c, hierarchyKey(c->object(), roots)});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.canvas->sortOrder != b.canvas->sortOrder) return a.canvas->sortOrder < b.canvas->sortOrder;
    return a.key < b.key;
  });
  std::vector<Canvas*> out;
  for (const Keyed& k : keyed) out.push_back(k.canvas);
  return out;
}

namespace {

UiFrame canvasFrame(Canvas& canvas, Vec2 screen) {
  return canvas.isRootCanvas() ? uiCanvasFrame(canvas, screen) : uiFrameOf(canvas.object(), screen);
}

// Calls f(object, frame) down the canvas's tree in hierarchy order; f runs before the children's
// frames are worked out (a layout group moves them). Canvases inside are left to themselves.
template <class F>
void walkCanvas(const SceneObject& o, const UiFrame& frame, F& f) {
  f(o, frame);
  for (const SceneObject* child : o.children()) {
    if (!visible(*child) || child->getComponent<Canvas>()) continue;
    walkCanvas(*child, uiChildFrame(frame, *child), f);
  }
}

}  // namespace

void UiSystem::gather(Canvas& canvas, Vec2 screen, std::vector<Entry>& out) const {
  auto add = [&](const SceneObject& o, const UiFrame& frame) {
    for (const auto& c : o.components())
      if (auto* g = dynamic_cast<Graphic*>(c.get()); g && !g->destroyed() && g->enabled()) out.push_back({g, frame});
  };
  walkCanvas(canvas.object(), canvasFrame(canvas, screen), add);
}

void UiSystem::refreshCanvas(Canvas& canvas, Vec2 screen) {
  auto step = [](const SceneObject& o, const UiFrame& frame) {
    for (const auto& c : o.components()) {
      if (c->destroyed() || !c->enabled()) continue;
      if (auto* group = dynamic_cast<HorizontalLayoutGroup*>(c.get())) group->layout(frame.rect);
      else if (auto* s = dynamic_cast<Selectable*>(c.get())) s->updateTint();
    }
  };
  walkCanvas(canvas.object(), canvasFrame(canvas, screen), step);
}

void UiSystem::refresh() {
  const Vec2 screen = world_.screenSize();
  for (Canvas* c : canvases()) refreshCanvas(*c, screen);
}

// ---- hit tests ----

Graphic* UiSystem::hitTest(Vec2 point) const {
  const Vec2 screen = world_.screenSize();
  const std::vector<Canvas*> list = canvases();
  std::vector<Entry> entries;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    entries.clear();
    gather(**it, screen, entries);
    for (auto e = entries.rbegin(); e != entries.rend(); ++e)
      if (e->graphic->raycastTarget && e->frame.contains(point)) return e->graphic;
  }
  return nullptr;
}

Selectable* UiSystem::selectableAt(Vec2 point) const {
  Graphic* g = hitTest(point);
  if (!g) return nullptr;
  for (const SceneObject* o = &g->object(); o; o = o->parent()) {
    for (const auto& c : o->components())
      if (auto* s = dynamic_cast<Selectable*>(c.get()); s && !s->destroyed() && s->enabled())
        return s->isInteractable() ? s : nullptr;
    if (o->getComponent<Canvas>()) break;
  }
  return nullptr;
}

// ---- the pointer and typing ----

void UiSystem::setFocus(InputField* field) {
  InputField* old = focused_.get();
  if (old == field) return;
  focused_.reset(field);
  if (old) old->onEndEdit.invoke("InputField '" + old->object().path() + "' onEndEdit", old->text);
}

void UiSystem::dropFocus(InputField* field) {
  if (focused_.get() == field) focused_.reset();
}

void UiSystem::handlePointer() {
  const std::vector<Touch>& touches = world_.input().touches();
  Selectable* clicked = nullptr;
  auto release = [&] {
    if (Selectable* p = pressed_.get()) {
      p->pressed_ = p->pointerOver_ = false;
      p->updateTint();
    }
    pressed_.reset();
    pressedFinger_ = -1;
  };

  if (pressedFinger_ >= 0) {
    const auto t = std::find_if(touches.begin(), touches.end(), [&](const Touch& x) { return x.fingerId == pressedFinger_; });
    if (t == touches.end() || t->phase == TouchPhase::Canceled) {
      release();
    } else if (t->phase == TouchPhase::Ended) {
      Selectable* p = pressed_.get();
      const bool over = p && selectableAt(t->position) == p;
      release();
      if (over && p->isInteractable()) clicked = p;
    } else if (Selectable* p = pressed_.get()) {
      p->pointerOver_ = selectableAt(t->position) == p;
      p->updateTint();
    }
  } else if (!touches.empty() && touches.front().phase == TouchPhase::Began) {
    const Touch& t = touches.front();
    Selectable* s = selectableAt(t.position);
    if (focused_ && s != focused_.get()) setFocus(nullptr);
    if (s) {
      pressed_.reset(s);
      pressedFinger_ = t.fingerId;
      s->pressed_ = s->pointerOver_ = true;
      s->updateTint();
    }
  }
  // Last: the click's callbacks may change anything, this system's state included.
  if (clicked) clicked->pointerClick();
}

void UiSystem::handleTyping() {
  InputField* f = focused_.get();
  if (!f) return;
  if (!f->isInteractable()) {
    setFocus(nullptr);
    return;
  }
  const Input& in = world_.input();
  f->applyTyping(in.inputString(), in.getKeyDown(KeyCode::Backspace), in.getKeyDown(KeyCode::Return));
}

void UiSystem::beforeUpdate() {
  attachRenderer();
  refresh();
  handlePointer();
  handleTyping();
}

// ---- drawing ----

void UiSystem::render() {
  attachRenderer();
  // Before this frame's onGUI calls.
  labels_.clear();
}

void UiSystem::collect(DrawList& list, Vec2 screenSize) {
  const std::vector<Canvas*> ordered = canvases();
  for (Canvas* c : ordered) refreshCanvas(*c, screenSize);
  std::uint64_t sequence = 0;
  std::vector<Entry> entries;
  for (Canvas* c : ordered) {
    entries.clear();
    gather(*c, screenSize, entries);
    UiDrawContext ctx{list, screenSize, c->layer(), sequence};
    for (const Entry& e : entries) e.graphic->populate(ctx, e.frame);
    sequence = ctx.sequence;
  }
}

void UiSystem::addLabel(const Rect& r, const std::string& text, const GuiStyle& style) {
  labels_.push_back({r, text, style});
}

void UiSystem::collectGui(DrawList& list, Vec2 /*screenSize*/) {
  std::uint64_t sequence = 0;
  for (const Label& l : labels_) {
    TextSettings s;
    s.font = l.style.font ? l.style.font : Font::fallback();
    s.size = l.style.fontSize > 0 ? l.style.fontSize : 14;
    s.color = l.style.textColor;
    s.alignment = l.style.alignment;
    s.wrap = l.style.wordWrap;
    const TextLayout layout = layoutText(l.text, s, l.rect);
    DrawItem keys;
    keys.layer = kLayerGui;
    keys.sequence = ++sequence;
    addTextItems(list, layout, {}, keys);
  }
}

UiSystem& ui(World& world) {
  if (UiSystem* s = world.system<UiSystem>()) return *s;
  return *world.addSystem(std::make_unique<UiSystem>(world));
}

void registerUiTypes() {
  registerFontAssets();
  Registry& r = Registry::global();
  r.add<RectTransform>("RectTransform");
  r.add<Canvas>("Canvas");
  r.add<CanvasScaler>("CanvasScaler");
  r.add<Graphic>("Graphic");
  r.add<Image>("Image");
  r.add<RawImage>("RawImage");
  r.add<Text>("Text");
  r.add<Selectable>("Selectable");
  r.add<Button>("Button");
  r.add<InputField>("InputField");
  r.add<HorizontalLayoutGroup>("HorizontalLayoutGroup");
}

}  // namespace stage
