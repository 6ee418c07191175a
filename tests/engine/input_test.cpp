// Touches, mouse button 0, keys and cameras through a real headless world.
#include <gtest/gtest.h>

#include "engine/core/input.h"
#include "engine/core/world.h"
#include "engine/headless/headless_world.h"
#include "engine/render/camera.h"

using namespace stage;

namespace {

// Records what a component sees of touch 0 each frame.
class TouchProbe : public Component {
 public:
  struct Seen {
    int count;
    TouchPhase phase;
    Vec2 pos;
    Vec2 delta;
    int taps;
    bool mouseDown, mouseHeld, mouseUp;
  };
  std::vector<Seen> seen;
  void update() override {
    Input& in = input();
    Seen s{in.touchCount(), TouchPhase::Canceled, {}, {}, 0, in.getMouseButtonDown(0), in.getMouseButton(0),
           in.getMouseButtonUp(0)};
    if (in.touchCount() > 0) {
      const Touch& t = in.getTouch(0);
      s.phase = t.phase;
      s.pos = t.position;
      s.delta = t.deltaPosition;
      s.taps = t.tapCount;
    }
    seen.push_back(s);
  }
};

struct InputTest : ::testing::Test {
  void SetUp() override {
    probe = world.createObject("probe")->addComponent<TouchProbe>();
    world.stepFrame();  // start
    probe->seen.clear();
  }
  HeadlessWorld world;
  TouchProbe* probe = nullptr;
};

}  // namespace

TEST_F(InputTest, TouchPhasesAndMouseMirror) {
  world.touchDown({100, 200});
  world.stepFrame();
  world.stepFrame();
  world.touchMove({110, 190});
  world.stepFrame();
  world.touchUp({120, 180});
  world.stepFrame();
  world.stepFrame();
  ASSERT_EQ(probe->seen.size(), 5u);
  const auto& s = probe->seen;
  EXPECT_EQ(s[0].phase, TouchPhase::Began);
  EXPECT_TRUE(s[0].mouseDown && s[0].mouseHeld);
  EXPECT_EQ(s[1].phase, TouchPhase::Stationary);
  EXPECT_FALSE(s[1].mouseDown);
  EXPECT_TRUE(s[1].mouseHeld);
  EXPECT_EQ(s[2].phase, TouchPhase::Moved);
  EXPECT_EQ(s[2].delta, (Vec2{10, -10}));
  EXPECT_EQ(s[3].phase, TouchPhase::Ended);
  EXPECT_EQ(s[3].pos, (Vec2{120, 180}));
  EXPECT_TRUE(s[3].mouseUp);
  EXPECT_FALSE(s[3].mouseHeld);
  EXPECT_EQ(s[4].count, 0);
  EXPECT_EQ(world.input().mousePosition(), (Vec2{120, 180}));
}

TEST_F(InputTest, BeginAndEndQueuedInOneFrameAreSeenInTwoFrames) {
  world.touchDown({5, 5});
  world.touchUp({5, 5});
  world.stepFrame();
  world.stepFrame();
  ASSERT_EQ(probe->seen.size(), 2u);
  EXPECT_EQ(probe->seen[0].phase, TouchPhase::Began);
  EXPECT_EQ(probe->seen[1].phase, TouchPhase::Ended);
}

TEST_F(InputTest, QuickRepeatedTapsCountUpAndFarOrSlowOnesDoNot) {
  struct Case {
    const char* name;
    Vec2 second;
    int gapFrames;
    int expectedTaps;
  };
  const Case cases[] = {
      {"quick, same place", {300, 300}, 2, 2},
      {"quick, far away", {700, 300}, 2, 1},
      {"slow, same place", {300, 300}, 40, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    world.runFrames(60);  // forget earlier taps
    world.tap({300, 300});
    world.runFrames(c.gapFrames);
    probe->seen.clear();
    world.touchDown(c.second);
    world.stepFrame();
    EXPECT_EQ(probe->seen.back().taps, c.expectedTaps);
    world.touchUp(c.second);
    world.stepFrame();
  }
}

TEST_F(InputTest, KeysDownHeldUpAndBackIsEscape) {
  struct KeyProbe : Component {
    std::vector<std::tuple<bool, bool, bool>> seen;
    void update() override {
      seen.emplace_back(input().getKeyDown(KeyCode::Escape), input().getKey(KeyCode::Escape),
                        input().getKeyUp(KeyCode::Escape));
    }
  };
  auto* kp = world.createObject("keys")->addComponent<KeyProbe>();
  world.stepFrame();
  kp->seen.clear();
  world.input().keyDown(KeyCode::Escape);
  world.runFrames(3);
  world.input().keyUp(KeyCode::Escape);
  world.runFrames(2);
  using T = std::tuple<bool, bool, bool>;
  EXPECT_EQ(kp->seen, (std::vector<T>{T{true, true, false}, T{false, true, false}, T{false, true, false},
                                      T{false, false, true}, T{false, false, false}}));
  EXPECT_EQ(static_cast<int>(KeyCode::Escape), 27);
}

TEST(CameraTest, MainCameraAndScreenToWorld) {
  HeadlessWorld world;
  registerRenderTypes();
  SceneObject* other = world.createObject("Other");
  other->addComponent<Camera>();
  EXPECT_EQ(Camera::main(), nullptr) << "only a camera tagged MainCamera is the main one";
  SceneObject* camObj = world.createObject("Main Camera");
  camObj->setTag("MainCamera");
  camObj->transform().setLocalPosition({3, 1, -10});
  Camera* cam = camObj->addComponent<Camera>();
  cam->orthographicSize = 5.4f;
  ASSERT_EQ(Camera::main(), cam);

  world.setScreenSize({1920, 1080});
  EXPECT_FLOAT_EQ(cam->aspect(), 1920.0f / 1080.0f);
  struct Case {
    Vec3 screen;
    Vec3 world;
  };
  const Case cases[] = {
      {{960, 540, 0}, {3, 1, -10}},                         // centre
      {{0, 0, 10}, {3 - 9.6f, 1 - 5.4f, 0}},                // bottom-left, 10 along the ray
      {{1920, 1080, 0}, {3 + 9.6f, 1 + 5.4f, -10}},         // top-right
  };
  for (const auto& c : cases) {
    Vec3 w = cam->screenToWorldPoint(c.screen);
    EXPECT_NEAR(w.x, c.world.x, 1e-4);
    EXPECT_NEAR(w.y, c.world.y, 1e-4);
    EXPECT_NEAR(w.z, c.world.z, 1e-4);
    Vec3 back = cam->worldToScreenPoint(w);
    EXPECT_NEAR(back.x, c.screen.x, 1e-2);
    EXPECT_NEAR(back.y, c.screen.y, 1e-2);
  }
  // A different aspect keeps the height: 5.4 units up, more or fewer across.
  world.setScreenSize({1440, 1080});
  EXPECT_NEAR(cam->screenToWorldPoint({0, 1080, 0}).y, 1 + 5.4f, 1e-4);
  EXPECT_NEAR(cam->halfWidth(), 5.4f * 4 / 3, 1e-4);
  Vec3 p = cam->screenPointToRayPoint({960, 540}, 10);
  EXPECT_NEAR(p.z, 0, 1e-4);
}
