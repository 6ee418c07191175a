// The UI on a real headless world: rectangle layout at two aspect ratios, canvas scaling, hit
// tests, presses and clicks (from code and from a scene file), input fields, the layout group,
// and, drawn by SDL's software renderer into memory, canvases, text and GUI labels.
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pixels.h"

#include "engine/core/describe.h"
#include "engine/render/render_system.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/gui.h"
#include "engine/ui/input_field.h"
#include "engine/ui/layout_group.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"
#include "tests/engine/test_components.h"

namespace {

using stage::Button;
using stage::Canvas;
using stage::Color;
using stage::Image;
using stage::Rect;
using stage::RectTransform;
using stage::SceneObject;
using stage::TextAnchor;
using stage::Texture;
using stage::Vec2;

constexpr Color kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1}, kWhite{1, 1, 1, 1}, kYellow{1, 1, 0, 1};

testing::AssertionResult rectNear(const Rect& got, const Rect& want, float tolerance = 0.01f) {
  if (std::fabs(got.x - want.x) <= tolerance && std::fabs(got.y - want.y) <= tolerance &&
      std::fabs(got.width - want.width) <= tolerance && std::fabs(got.height - want.height) <= tolerance)
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << "rect (" << got.x << ", " << got.y << ", " << got.width << ", " << got.height
                                     << "), expected (" << want.x << ", " << want.y << ", " << want.width << ", "
                                     << want.height << ")";
}

// Runs test code in the GUI pass.
class GuiProbe : public stage::Component {
 public:
  std::function<void()> draw;
  void onGUI() override {
    if (draw) draw();
  }
};

// A headless world with an 800x600 screen and the packaged fonts in its assets folder.
class UiTest : public stage_test::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    stage::registerUiTypes();
    std::filesystem::create_directory_symlink(std::filesystem::path(STAGE_SOURCE_DIR) / "assets" / "Fonts",
                                              dir.path() / "Fonts");
    world.setScreenSize({800, 600});
  }

  SceneObject* makeCanvas(const std::string& name, int sortOrder = 0, SceneObject* parent = nullptr) {
    SceneObject* o = world.createObject(name, parent);
    o->addComponent<Canvas>()->sortOrder = sortOrder;
    return o;
  }
  // A RectTransform at r in the parent's rectangle, from its bottom-left corner.
  static RectTransform* place(SceneObject* o, Rect r) {
    auto* rt = o->addComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = {0, 0};
    rt->pivot = {0, 0};
    rt->sizeDelta = {r.width, r.height};
    rt->anchoredPosition = {r.x, r.y};
    return rt;
  }
  Image* box(SceneObject* parent, const std::string& name, Rect r, Color c = kWhite) {
    SceneObject* o = world.createObject(name, parent);
    place(o, r);
    auto* image = o->addComponent<Image>();
    image->color = c;
    return image;
  }
  Button* button(SceneObject* parent, const std::string& name, Rect r) {
    return box(parent, name, r)->gameObject()->addComponent<Button>();
  }
  stage::UiSystem& ui() { return stage::ui(world); }
};

// ---- layout ----

TEST_F(UiTest, RectTransformsKeepTheirAnchorsAtBothAspectRatios) {
  struct Case {
    const char* what;
    Vec2 anchorMin, anchorMax, pivot, sizeDelta, position;
    std::function<Rect(float w, float h)> expected;
  };
  const Case cases[] = {
      {"bottom-left corner", {0, 0}, {0, 0}, {0, 0}, {100, 50}, {10, 20}, [](float, float) { return Rect{10, 20, 100, 50}; }},
      {"top-left corner", {0, 1}, {0, 1}, {0, 1}, {100, 50}, {10, -20}, [](float, float h) { return Rect{10, h - 70, 100, 50}; }},
      {"top-right corner", {1, 1}, {1, 1}, {1, 1}, {100, 50}, {-10, -20},
       [](float w, float h) { return Rect{w - 110, h - 70, 100, 50}; }},
      {"bottom-right corner", {1, 0}, {1, 0}, {1, 0}, {100, 50}, {-10, 20}, [](float w, float) { return Rect{w - 110, 20, 100, 50}; }},
      {"centre", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {30, -40},
       [](float w, float h) { return Rect{w / 2 - 20, h / 2 - 65, 100, 50}; }},
      {"pivot at the bottom-right", {0.5f, 0.5f}, {0.5f, 0.5f}, {1, 0}, {100, 50}, {0, 0},
       [](float w, float h) { return Rect{w / 2 - 100, h / 2, 100, 50}; }},
      {"stretched both ways", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-20, -40}, {0, 0},
       [](float w, float h) { return Rect{10, 20, w - 20, h - 40}; }},
      {"stretched across the top", {0, 1}, {1, 1}, {0.5f, 1}, {-40, 80}, {0, -10},
       [](float w, float h) { return Rect{20, h - 90, w - 40, 80}; }},
      {"stretched along the bottom, moved", {0, 0}, {1, 0}, {0.5f, 0}, {0, 60}, {15, 5},
       [](float w, float) { return Rect{15, 5, w, 60}; }},
  };
  SceneObject* canvas = makeCanvas("Canvas");
  SceneObject* element = world.createObject("Element", canvas);
  auto* rt = element->addComponent<RectTransform>();
  // A child at its parent's top-right corner, the parent fixed at the bottom-left.
  SceneObject* panel = world.createObject("Panel", canvas);
  place(panel, {100, 100, 400, 200});
  SceneObject* child = world.createObject("Child", panel);
  auto* inner = child->addComponent<RectTransform>();
  inner->anchorMin = inner->anchorMax = inner->pivot = {1, 1};
  inner->sizeDelta = {50, 30};
  inner->anchoredPosition = {-5, -5};

  for (Vec2 screen : {Vec2{800, 600}, Vec2{1600, 600}}) {
    world.setScreenSize(screen);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(static_cast<int>(screen.x)) + "x600");
      rt->anchorMin = c.anchorMin;
      rt->anchorMax = c.anchorMax;
      rt->pivot = c.pivot;
      rt->sizeDelta = c.sizeDelta;
      rt->anchoredPosition = c.position;
      const Rect want = c.expected(screen.x, screen.y);
      EXPECT_TRUE(rectNear(rt->screenRect(), want));
      EXPECT_TRUE(rectNear(rt->rect(), {-c.pivot.x * want.width, -c.pivot.y * want.height, want.width, want.height}));
    }
    EXPECT_TRUE(rectNear(inner->screenRect(), {445, 265, 50, 30}));
  }

  world.setScreenSize({800, 600});
  rt->anchorMin = rt->anchorMax = rt->pivot = {1, 1};
  rt->sizeDelta = {100, 50};
  rt->anchoredPosition = {-10, -20};
  const auto corners = rt->worldCorners();
  EXPECT_EQ(corners[0], (Vec2{690, 530})) << "bottom-left";
  EXPECT_EQ(corners[1], (Vec2{690, 580})) << "top-left";
  EXPECT_EQ(corners[2], (Vec2{790, 580})) << "top-right";
  EXPECT_EQ(corners[3], (Vec2{790, 530})) << "bottom-right";
  EXPECT_TRUE(rt->containsScreenPoint({700, 540}));
  EXPECT_FALSE(rt->containsScreenPoint({689, 540}));
  EXPECT_FALSE(rt->containsScreenPoint({700, 581}));
  EXPECT_EQ(rt->canvas(), canvas->getComponent<Canvas>());
}

TEST_F(UiTest, TransformScaleAndRotationApplyAboutThePivot) {
  SceneObject* canvas = makeCanvas("Canvas");
  SceneObject* o = world.createObject("Spinner", canvas);
  auto* rt = o->addComponent<RectTransform>();  // 100x50 at the centre (400, 300)
  rt->sizeDelta = {100, 50};
  SceneObject* fill = world.createObject("Fill", o);
  auto* inner = fill->addComponent<RectTransform>();
  inner->anchorMin = {0, 0};
  inner->anchorMax = {1, 1};
  inner->sizeDelta = {0, 0};

  o->transform().setLocalScale({2, 2, 1});
  EXPECT_TRUE(rectNear(rt->screenRect(), {300, 250, 200, 100}));
  EXPECT_TRUE(rectNear(inner->screenRect(), {300, 250, 200, 100})) << "children follow";
  EXPECT_TRUE(rectNear(rt->rect(), {-50, -25, 100, 50})) << "the rectangle itself keeps its size";

  o->transform().setLocalScale({1, 1, 1});
  o->transform().setLocalRotation(90);
  EXPECT_TRUE(rectNear(rt->screenRect(), {375, 250, 50, 100}, 0.01f));
  EXPECT_TRUE(rt->containsScreenPoint({400, 340}));
  EXPECT_FALSE(rt->containsScreenPoint({440, 300}));
}

TEST_F(UiTest, CanvasScalerFactorsAndCornersAtEachScreen) {
  struct Case {
    const char* what;
    bool scaler;
    stage::ScaleMode mode;
    float factor;
    float match;
    Vec2 screen;
    float expected;
    stage::ScreenMatchMode screenMatch = stage::ScreenMatchMode::MatchWidthOrHeight;
  };
  using stage::ScaleMode;
  using stage::ScreenMatchMode;
  const Case cases[] = {
      {"no scaler", false, ScaleMode::ConstantPixelSize, 1, 0, {800, 600}, 1},
      {"constant pixel size 2", true, ScaleMode::ConstantPixelSize, 2, 0, {800, 600}, 2},
      {"half the reference", true, ScaleMode::ScaleWithScreenSize, 1, 0, {960, 540}, 0.5f},
      {"matching the width", true, ScaleMode::ScaleWithScreenSize, 1, 0, {1920, 540}, 1},
      {"matching the height", true, ScaleMode::ScaleWithScreenSize, 1, 1, {1920, 540}, 0.5f},
      {"halfway: the log-average", true, ScaleMode::ScaleWithScreenSize, 1, 0.5f, {1920, 540}, std::sqrt(0.5f)},
      {"twice the reference", true, ScaleMode::ScaleWithScreenSize, 1, 0, {3840, 2160}, 2},
      {"expand: a wide screen fits the height", true, ScaleMode::ScaleWithScreenSize, 1, 0, {2560, 1080}, 1,
       ScreenMatchMode::Expand},
      {"expand: 4:3 fits the width", true, ScaleMode::ScaleWithScreenSize, 1, 0, {1024, 768}, 1024.0f / 1920,
       ScreenMatchMode::Expand},
      {"expand: a tall screen fits the width", true, ScaleMode::ScaleWithScreenSize, 1, 1, {720, 1280}, 0.375f,
       ScreenMatchMode::Expand},
      {"shrink: a wide screen fills the width", true, ScaleMode::ScaleWithScreenSize, 1, 0, {2560, 1080},
       2560.0f / 1920, ScreenMatchMode::Shrink},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SceneObject* canvas = makeCanvas(c.what);
    if (c.scaler) {
      auto* s = canvas->addComponent<stage::CanvasScaler>();
      s->uiScaleMode = c.mode;
      s->scaleFactor = c.factor;
      s->matchWidthOrHeight = c.match;
      s->screenMatchMode = c.screenMatch;
    }
    world.setScreenSize(c.screen);
    const float k = canvas->getComponent<Canvas>()->scaleFactor();
    EXPECT_NEAR(k, c.expected, 1e-4f);
    SceneObject* corner = world.createObject("Corner", canvas);
    auto* rt = corner->addComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = rt->pivot = {1, 1};
    rt->sizeDelta = {100, 50};
    rt->anchoredPosition = {-10, -20};
    EXPECT_TRUE(rectNear(rt->screenRect(), {c.screen.x - 110 * k, c.screen.y - 70 * k, 100 * k, 50 * k}, 0.05f));
    world.destroy(canvas);
    world.stepFrame();
  }

  SceneObject* canvas = makeCanvas("Broken");
  auto* s = canvas->addComponent<stage::CanvasScaler>();
  s->scaleFactor = 0;
  EXPECT_EQ(canvas->getComponent<Canvas>()->scaleFactor(), 1);
  EXPECT_EQ(canvas->getComponent<Canvas>()->scaleFactor(), 1);
  EXPECT_EQ(log.count("scaleFactor must be positive"), 1) << log.dump();
}

// ---- hit tests and clicks ----

TEST_F(UiTest, HitTestsFindTheTopMostRaycastTarget) {
  // Created first but sorted above: sort order beats hierarchy order.
  SceneObject* high = makeCanvas("High", 5);
  SceneObject* low = makeCanvas("Low", 0);
  Image* under = box(low, "Under", {100, 100, 200, 200});
  Image* over = box(low, "Over", {150, 150, 200, 200});
  Image* top = box(high, "Top", {300, 300, 100, 100});
  SceneObject* caption = world.createObject("Caption", over->gameObject());
  place(caption, {0, 0, 100, 100});
  auto* text = caption->addComponent<stage::Text>();
  text->text = "Moo";

  EXPECT_EQ(ui().canvases(), (std::vector<Canvas*>{low->getComponent<Canvas>(), high->getComponent<Canvas>()}));
  struct Probe {
    const char* what;
    std::function<void()> change;
    Vec2 at;
    stage::Component* expected;
  };
  const Probe probes[] = {
      {"alone", [] {}, {120, 120}, under},
      {"the later sibling is on top", [] {}, {200, 200}, over},
      {"text is no raycast target by default", [] {}, {160, 160}, over},
      {"the higher sort order is on top", [] {}, {320, 320}, top},
      {"nothing there", [] {}, {500, 500}, nullptr},
      {"text made a raycast target", [&] { text->raycastTarget = true; }, {160, 160}, text},
      {"raycast target off", [&] { text->raycastTarget = top->raycastTarget = false; }, {320, 320}, over},
      {"disabled canvas", [&] { top->raycastTarget = true; high->getComponent<Canvas>()->setEnabled(false); }, {320, 320}, over},
      {"disabled graphic", [&] { over->setEnabled(false); }, {200, 200}, under},
      {"inactive object", [&] { over->setEnabled(true); over->gameObject()->setActive(false); }, {200, 200}, under},
      {"enabled again", [&] { high->getComponent<Canvas>()->setEnabled(true); }, {320, 320}, top},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.what);
    p.change();
    EXPECT_EQ(ui().hitTest(p.at), p.expected);
  }
}

TEST_F(UiTest, APressAndAReleaseOnTheSameButtonClickItOnce) {
  SceneObject* canvas = makeCanvas("Canvas");
  Button* a = button(canvas, "A", {100, 100, 100, 100});
  Button* b = button(canvas, "B", {300, 100, 100, 100});
  int clicksA = 0, clicksB = 0, worldDowns = 0;
  a->addListener([&] { ++clicksA; });
  b->addListener([&] { ++clicksB; });
  makeDriver()->onUpdate = [&] { worldDowns += world.input().getMouseButtonDown(0) ? 1 : 0; };
  auto* imageA = a->getComponent<Image>();

  world.tap({150, 150});
  EXPECT_EQ(clicksA, 1);
  EXPECT_EQ(clicksB, 0);

  world.touchDown({150, 150});
  world.stepFrame();
  EXPECT_EQ(ui().pressed(), a);
  EXPECT_EQ(imageA->drawnColor(), a->pressedColor) << "tinted while held";
  world.touchMove({350, 150});
  world.stepFrame();
  EXPECT_EQ(imageA->drawnColor(), a->normalColor) << "the pointer left it";
  world.touchUp({350, 150});
  world.stepFrame();
  EXPECT_EQ(clicksA, 1) << "pressed on A, released on B";
  EXPECT_EQ(clicksB, 0);
  EXPECT_EQ(ui().pressed(), nullptr);

  world.touchDown({150, 150});
  world.stepFrame();
  world.touchMove({350, 150});
  world.stepFrame();
  world.touchMove({160, 190});
  world.stepFrame();
  EXPECT_EQ(imageA->drawnColor(), a->pressedColor) << "back over it";
  world.touchUp({160, 190});
  world.stepFrame();
  EXPECT_EQ(clicksA, 2) << "left A, came back and was released there";
  EXPECT_EQ(clicksB, 0);

  world.touchDown({150, 150});
  world.stepFrame();
  world.input().pointerCancel(0);
  world.stepFrame();
  EXPECT_EQ(clicksA, 2) << "a cancelled touch clicks nothing";

  // A cover that is not interactable blocks the button under it.
  Button* cover = button(canvas, "Cover", {100, 100, 100, 100});
  cover->interactable = false;
  int coverClicks = 0;
  cover->addListener([&] { ++coverClicks; });
  world.tap({150, 150});
  EXPECT_EQ(clicksA, 2);
  EXPECT_EQ(coverClicks, 0);
  EXPECT_EQ(cover->getComponent<Image>()->drawnColor(), cover->disabledColor);
  EXPECT_EQ(worldDowns, 5) << "the world saw every touch too";
}

TEST_F(UiTest, ListenersFromCodeRunAfterBindingsAndCanBeRemoved) {
  SceneObject* canvas = makeCanvas("Canvas");
  Button* btn = button(canvas, "Button", {0, 0, 100, 100});
  auto* bell = world.createObject("Bell")->addComponent<stage_test::Bell>();
  stage::OpBinding ring;
  ring.target = bell->gameObject();
  ring.component = "TestBell";
  ring.op = "ring";
  ring.arg = 2;
  btn->onClick.push_back(ring);

  std::vector<std::string> calls;
  int third = 0;
  const int first = btn->addListener([&] { calls.push_back("first:" + std::to_string(bell->rings.size())); });
  btn->addListener([&] {
    calls.push_back("second");
    btn->removeListener(third);
  });
  third = btn->addListener([&] { calls.push_back("third"); });
  btn->addListener([] { throw std::runtime_error("the cow fell over"); });
  btn->addListener([&] { calls.push_back("after the throw"); });

  world.tap({50, 50});
  EXPECT_EQ(calls, (std::vector<std::string>{"first:1", "second", "after the throw"}))
      << "bindings first; one removed during the click is not called";
  EXPECT_TRUE(log.contains(stage::LogLevel::Exception, "the cow fell over")) << log.dump();

  calls.clear();
  btn->removeListener(first);
  world.tap({50, 50});
  EXPECT_EQ(calls, (std::vector<std::string>{"second", "after the throw"}));

  calls.clear();
  btn->removeAllListeners();
  world.tap({50, 50});
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(bell->rings, (std::vector<int>{2, 2, 2})) << "the bindings stay";
}

TEST_F(UiTest, SceneFileButtonsCallTheirBindingsWithTheArgument) {
  loadNow(R"json({"objects": [
    {"name": "Bell", "id": "bell", "components": [{"type": "TestBell"}]},
    {"name": "Canvas", "components": [
      {"type": "Canvas", "sortOrder": 1},
      {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [1600, 1200]}],
     "children": [
      {"name": "Play", "components": [
        {"type": "RectTransform", "anchorMin": [1, 0], "anchorMax": [1, 0], "pivot": [1, 0],
         "sizeDelta": [200, 100], "anchoredPosition": [-20, 20]},
        {"type": "Image", "color": "#ff8800"},
        {"type": "Button", "onClick": [{"target": "#bell", "component": "TestBell", "op": "ring", "arg": 3}]}],
       "children": [
        {"name": "Label", "components": [
          {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
          {"type": "Text", "text": "Play", "font": "Fonts/Nope", "fontSize": 40, "alignment": "MiddleCenter"}]}]}]}]})json");
  SceneObject* play = world.find("Canvas/Play");
  ASSERT_NE(play, nullptr);
  const Rect r = play->getComponent<RectTransform>()->screenRect();
  EXPECT_TRUE(rectNear(r, {690, 10, 100, 50})) << "scaled by 800 / 1600";

  world.tap(r.center());
  auto* bell = world.find("Bell")->getComponent<stage_test::Bell>();
  EXPECT_EQ(bell->rings, std::vector<int>{3}) << "the tap on the label reaches the button under it";

  // The missing font: one line from the scene file, and the label uses the fallback.
  EXPECT_EQ(errorLines(), 1) << log.dump();
  EXPECT_TRUE(log.contains("Fonts/Nope"));
  auto* label = world.find("Canvas/Play/Label")->getComponent<stage::Text>();
  ASSERT_NE(label->usedFont(), nullptr);
  EXPECT_EQ(label->usedFont()->name(), "Fonts/Fallback");
  EXPECT_EQ(label->alignment, TextAnchor::MiddleCenter);
  stage::Json state;
  label->typeInfo().state(*label, &state);
  EXPECT_EQ(state, (stage::Json{{"text", "Play"}}));
}

// ---- input fields ----

TEST_F(UiTest, InputFieldsTakeTypingWhileFocused) {
  SceneObject* canvas = makeCanvas("Canvas");
  SceneObject* o = box(canvas, "Field", {100, 100, 300, 60})->gameObject();
  SceneObject* shown = world.createObject("Text", o);
  SceneObject* hint = world.createObject("Placeholder", o);
  auto* field = o->addComponent<stage::InputField>();
  field->textComponent = shown->addComponent<stage::Text>();
  field->placeholder = hint->addComponent<stage::Text>();
  field->characterLimit = 5;
  std::vector<std::string> changes, ends;
  field->onValueChanged.addListener([&](const std::string& t) { changes.push_back(t); });
  field->onEndEdit.addListener([&](const std::string& t) { ends.push_back(t); });

  world.input().textInput("abc");
  world.stepFrame();
  EXPECT_EQ(field->text, "") << "not focused yet";

  world.tap({200, 130});
  ASSERT_TRUE(field->isFocused());
  world.input().textInput("hello world");
  world.stepFrame();
  EXPECT_EQ(field->text, "hello") << "cut at the limit";
  EXPECT_EQ(field->textComponent->text, "hello");
  EXPECT_FALSE(field->placeholder->enabled());
  world.pressKey(stage::KeyCode::Backspace);
  EXPECT_EQ(field->text, "hell");
  world.pressKey(stage::KeyCode::Return);
  EXPECT_FALSE(field->isFocused());
  world.input().textInput("x");
  world.stepFrame();
  EXPECT_EQ(field->text, "hell");
  EXPECT_EQ(changes, (std::vector<std::string>{"hello", "hell"}));
  EXPECT_EQ(ends, std::vector<std::string>{"hell"});

  world.tap({200, 130});
  EXPECT_TRUE(field->isFocused());
  world.tap({700, 500});
  EXPECT_FALSE(field->isFocused()) << "a press elsewhere ends the edit";
  EXPECT_EQ(ends, (std::vector<std::string>{"hell", "hell"}));

  field->setText("");
  EXPECT_TRUE(field->placeholder->enabled());

  using stage::ContentType;
  struct Case {
    ContentType type;
    int limit;
    const char* typed;
    const char* expected;
  };
  const Case cases[] = {
      {ContentType::Standard, 0, "héllo wörld", "héllo wörld"},
      {ContentType::Standard, 2, "héllo", "hé"},
      {ContentType::Standard, 0, "tab\there\n", "tabhere"},
      {ContentType::IntegerNumber, 0, "-12a3-4", "-1234"},
      {ContentType::IntegerNumber, 3, "a1b2c3d4", "123"},
      {ContentType::IntegerNumber, 0, "٣4", "4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    field->setText("");
    field->contentType = c.type;
    field->characterLimit = c.limit;
    world.tap({200, 130});
    world.input().textInput(c.typed);
    world.stepFrame();
    EXPECT_EQ(field->text, c.expected);
  }
  field->contentType = ContentType::Standard;
  field->setText("hé");
  field->applyTyping("", true, false);
  EXPECT_EQ(field->text, "h") << "Backspace removes a whole character";

  ASSERT_TRUE(field->isFocused());
  const std::size_t endsBefore = ends.size();
  o->setActive(false);
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(ends.size(), endsBefore) << "a field going away drops the focus quietly";
}

// ---- the layout group ----

TEST_F(UiTest, HorizontalLayoutGroupsPlaceTheirChildrenInARow) {
  SceneObject* canvas = makeCanvas("Canvas");
  SceneObject* row = world.createObject("Row", canvas);
  place(row, {100, 100, 500, 100});
  auto* group = row->addComponent<stage::HorizontalLayoutGroup>();
  group->padding = {10, 20, 5, 15};
  group->spacing = 10;
  auto addChild = [&](const char* name, Vec2 size) {
    SceneObject* c = world.createObject(name, row);
    return place(c, {3, 7, size.x, size.y});
  };
  RectTransform* a = addChild("A", {100, 40});
  RectTransform* b = addChild("B", {50, 60});
  b->pivot = {1, 1};
  RectTransform* c = addChild("C", {80, 20});
  RectTransform* hidden = addChild("Hidden", {70, 70});
  hidden->gameObject()->setActive(false);

  // Padded content: x 110..580, y 115..195; the row is 250 wide.
  struct Case {
    TextAnchor alignment;
    Rect a, b, c;
  };
  const Case cases[] = {
      {TextAnchor::UpperLeft, {110, 155, 100, 40}, {220, 135, 50, 60}, {280, 175, 80, 20}},
      {TextAnchor::MiddleCenter, {220, 135, 100, 40}, {330, 125, 50, 60}, {390, 145, 80, 20}},
      {TextAnchor::LowerRight, {330, 115, 100, 40}, {440, 115, 50, 60}, {500, 115, 80, 20}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.alignment));
    group->childAlignment = k.alignment;
    world.stepFrame();
    EXPECT_TRUE(rectNear(a->screenRect(), k.a));
    EXPECT_TRUE(rectNear(b->screenRect(), k.b));
    EXPECT_TRUE(rectNear(c->screenRect(), k.c));
  }
  EXPECT_EQ(hidden->anchoredPosition, (Vec2{3, 7})) << "inactive children are left alone";
}

// ---- drawing ----

bool near(Color a, Color b, float tolerance = 4.0f / 255) { return stage_test::nearColor(a, b, tolerance); }

using PixelBox = stage_test::PixelBox;
PixelBox boxOf(const Texture& t, Color c, float tolerance = 4.0f / 255) { return stage_test::boxOf(t, c, tolerance); }

std::shared_ptr<Texture> solid(Color c, int w, int h) {
  auto t = std::make_shared<Texture>(w, h, "solid");
  t->fill(c);
  return t;
}

// Drawn into a 400x300 offscreen surface; no camera, so the world is black.
class UiDrawTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    render = world.addSystem(std::make_unique<stage::RenderSystem>(world, stage::createOffscreenBackend(400, 300)));
    ASSERT_NE(render->backend(), nullptr);
    world.setScreenSize({400, 300});
  }
  std::shared_ptr<Texture> frame() {
    world.stepFrame();
    auto shot = render->backend()->readPixels();
    EXPECT_NE(shot, nullptr);
    return shot ? shot : std::make_shared<Texture>(1, 1);
  }
  stage::RenderSystem* render = nullptr;
};

TEST_F(UiDrawTest, CanvasesDrawTheirImagesAtTheirRectanglesInSortOrder) {
  SceneObject* high = makeCanvas("High", 2);
  SceneObject* low = makeCanvas("Low", 0);
  box(low, "Red", {20, 20, 100, 80}, kRed);
  box(high, "Green", {70, 60, 100, 80}, kGreen);
  // Left half blue, right half white; the uv rectangle picks the right half.
  auto halves = solid(kWhite, 20, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      auto* p = &halves->pixels()[static_cast<std::size_t>(y * 20 + x) * 4];
      p[0] = 0, p[1] = 0, p[2] = 255, p[3] = 255;
    }
  halves->touch();
  SceneObject* raw = world.createObject("Raw", low);
  place(raw, {250, 20, 60, 60});
  auto* rawImage = raw->addComponent<stage::RawImage>();
  rawImage->texture = halves;
  rawImage->uvRect = {0.5f, 0, 0.5f, 1};
  // A 2:1 sprite fitted into a square, centred by the pivot.
  Image* fitted = box(low, "Fitted", {340, 200, 100, 100});
  fitted->getComponent<RectTransform>()->pivot = {0.5f, 0.5f};
  fitted->setSprite(stage::Sprite::whole(solid(kYellow, 200, 100)));
  fitted->preserveAspect = true;

  auto shot = frame();
  const PixelBox red = boxOf(*shot, kRed), green = boxOf(*shot, kGreen);
  EXPECT_EQ((std::vector<int>{green.x0, green.y0, green.x1, green.y1}), (std::vector<int>{70, 160, 169, 239}));
  EXPECT_EQ(green.count, 100 * 80) << "the higher sort order is drawn over the other canvas";
  EXPECT_EQ((std::vector<int>{red.x0, red.y0, red.x1, red.y1}), (std::vector<int>{20, 200, 119, 279}));
  EXPECT_EQ(red.count, 100 * 80 - 50 * 40);
  const PixelBox white = boxOf(*shot, kWhite);
  EXPECT_EQ((std::vector<int>{white.x0, white.y0, white.x1, white.y1}), (std::vector<int>{250, 220, 309, 279}));
  EXPECT_EQ(white.count, 60 * 60);
  EXPECT_EQ(boxOf(*shot, kBlue).count, 0);
  const PixelBox yellow = boxOf(*shot, kYellow);
  EXPECT_EQ((std::vector<int>{yellow.x0, yellow.y0, yellow.x1, yellow.y1}), (std::vector<int>{290, 75, 389, 124}));

  // The pressed tint shows.
  Button* btn = fitted->gameObject()->addComponent<Button>();
  world.touchDown({340, 200});
  shot = frame();
  EXPECT_TRUE(near(shot->pixel(340, 100), {btn->pressedColor.r, btn->pressedColor.g, 0, 1}))
      << testing::PrintToString(shot->pixel(340, 100));
}

TEST_F(UiDrawTest, TextIsDrawnInItsRectangleInItsColours) {
  SceneObject* canvas = makeCanvas("Canvas");
  SceneObject* o = world.createObject("Label", canvas);
  place(o, {20, 100, 360, 100});
  auto* text = o->addComponent<stage::Text>();
  text->text = "<color=#ff0000>Red</color> <color=#0000ff>Blue</color>";
  text->fontSize = 40;
  text->alignment = TextAnchor::MiddleCenter;

  auto shot = frame();
  const PixelBox red = boxOf(*shot, kRed), blue = boxOf(*shot, kBlue);
  ASSERT_GT(red.count, 50);
  ASSERT_GT(blue.count, 50);
  EXPECT_LT(red.x1, blue.x0) << "red comes first";
  // Inside the rectangle: columns 20..379, rows 100..199 from the top.
  for (const PixelBox& b : {red, blue}) {
    EXPECT_GE(b.x0, 20);
    EXPECT_LE(b.x1, 379);
    EXPECT_GE(b.y0, 100);
    EXPECT_LE(b.y1, 199);
  }
  EXPECT_NEAR((red.x0 + blue.x1) / 2.0, 200, 4) << "centred";
  EXPECT_NEAR((std::min(red.y0, blue.y0) + std::max(red.y1, blue.y1)) / 2.0, 150, 8) << "centred";
}

TEST_F(UiDrawTest, GuiLabelsAreDrawnAtTheirRectanglesOverTheCanvases) {
  SceneObject* canvas = makeCanvas("Canvas", 999);
  box(canvas, "Backdrop", {0, 0, 400, 300}, kBlue);
  const stage::GuiStyle skin = stage::gui::labelStyle();
  ASSERT_NE(skin.font, nullptr);
  EXPECT_EQ(skin.font->name(), "Fonts/Fallback");
  EXPECT_EQ(skin.fontSize, 14);

  stage::GuiStyle big;
  big.fontSize = 32;
  stage::GuiStyle corner;
  corner.fontSize = 20;
  corner.alignment = TextAnchor::LowerRight;
  corner.textColor = kYellow;
  auto* probe = world.createObject("Gui")->addComponent<GuiProbe>();
  probe->draw = [&] {
    stage::gui::label({50, 40, 300, 80}, "Hello", big);
    stage::gui::label({50, 150, 300, 100}, "Hi", corner);
  };
  stage::GuiStyle stray;
  stray.textColor = kRed;
  makeDriver()->onUpdate = [&] { stage::gui::label({0, 0, 400, 300}, "stray", stray); };

  auto shot = frame();
  EXPECT_EQ(stage::gui::screenWidth(), 400);
  EXPECT_EQ(stage::gui::screenHeight(), 300);
  const auto& font = skin.font;
  const PixelBox hello = boxOf(*shot, kWhite);
  ASSERT_GT(hello.count, 50);
  EXPECT_GE(hello.x0, 50);
  EXPECT_LE(hello.x0, 54);
  EXPECT_LE(hello.x1, 50 + static_cast<int>(font->measure("Hello", 32, false).x));
  EXPECT_GT(hello.y0, 40);
  EXPECT_LE(hello.y0, 40 + font->ascent(32, false) / 2) << "capitals start near the top of the line";
  EXPECT_NEAR(hello.y1, 40 + font->ascent(32, false) - 1, 1) << "sitting on the baseline";

  const PixelBox hi = boxOf(*shot, kYellow);
  ASSERT_GT(hi.count, 10);
  EXPECT_LE(hi.x1, 349);
  EXPECT_GE(hi.x1, 346);
  EXPECT_NEAR(hi.y1, 250 - font->height(20) + font->ascent(20, false) - 1, 1);
  EXPECT_EQ(boxOf(*shot, kRed).count, 0) << "labels asked for outside onGUI are not drawn";
  EXPECT_GT(boxOf(*shot, kBlue).count, 400 * 300 / 2) << "the canvas is under the labels";
}

}  // namespace
