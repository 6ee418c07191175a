// SDL events, built by hand, through the input queue: mouse, fingers, keys, text and focus.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>

#include "engine/core/input.h"
#include "engine/sdl/sdl_input.h"

namespace stage {
// Readable failure messages.
inline void PrintTo(const Vec2& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ")"; }
}  // namespace stage

using stage::KeyCode;
using stage::TouchPhase;
using stage::Vec2;

namespace {

constexpr int kW = 800, kH = 600;

SDL_Event mouseButton(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
  SDL_Event e{};
  e.type = type;
  e.button.which = which;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  return e;
}

SDL_Event mouseMotion(int x, int y, Uint32 state, Uint32 which = 0) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.which = which;
  e.motion.state = state;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

SDL_Event fingerEvent(Uint32 type, SDL_FingerID finger, float x, float y, SDL_TouchID touch = 7) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = touch;
  e.tfinger.fingerId = finger;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

SDL_Event keyEvent(Uint32 type, SDL_Keycode key, Uint8 repeat = 0) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.sym = key;
  e.key.repeat = repeat;
  return e;
}

struct SdlInput : ::testing::Test {
  void SetUp() override { stage::resetSdlInput(); }
  void feed(const SDL_Event& e) { stage::feedSdlEvent(e, input, kW, kH); }
  void frame() { input.beginFrame(now += 1.0); }  // far apart: no multi-taps
  const stage::Touch* touch(int id) const {
    for (const auto& t : input.touches())
      if (t.fingerId == id) return &t;
    return nullptr;
  }
  stage::Input input;
  double now = 0;
};

}  // namespace

TEST_F(SdlInput, LeftMouseDrivesTouchZeroWithTheOriginAtTheBottom) {
  feed(mouseMotion(5, 5, 0));  // hovering is no touch
  feed(mouseButton(SDL_MOUSEBUTTONDOWN, 100, 0));
  frame();
  ASSERT_TRUE(touch(0));
  EXPECT_EQ(touch(0)->phase, TouchPhase::Began);
  EXPECT_EQ(touch(0)->position, (Vec2{100, kH - 1}));
  EXPECT_TRUE(input.getMouseButtonDown(0));

  feed(mouseMotion(150, 599, SDL_BUTTON_LMASK));
  frame();
  EXPECT_EQ(touch(0)->phase, TouchPhase::Moved);
  EXPECT_EQ(touch(0)->position, (Vec2{150, 0}));

  feed(mouseButton(SDL_MOUSEBUTTONUP, 160, 300));
  frame();
  EXPECT_EQ(touch(0)->phase, TouchPhase::Ended);
  EXPECT_EQ(touch(0)->position, (Vec2{160, kH - 1 - 300}));
  frame();
  EXPECT_EQ(input.touchCount(), 0);
}

TEST_F(SdlInput, OtherButtonsAndSdlsMouseCopiesOfTouchesAreIgnored) {
  feed(mouseButton(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_RIGHT));
  feed(mouseButton(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID));
  feed(fingerEvent(SDL_FINGERDOWN, 1, 0.5f, 0.5f, SDL_MOUSE_TOUCHID));
  frame();
  EXPECT_EQ(input.touchCount(), 0);

  feed(mouseButton(SDL_MOUSEBUTTONDOWN, 10, 10));
  frame();
  feed(mouseMotion(20, 20, SDL_BUTTON_LMASK, SDL_TOUCH_MOUSEID));
  feed(mouseMotion(30, 30, SDL_BUTTON_RMASK));
  frame();
  EXPECT_EQ(touch(0)->phase, TouchPhase::Stationary);
}

TEST_F(SdlInput, FingersGetSmallNumbersFromOneAndNormalisedPositions) {
  feed(fingerEvent(SDL_FINGERDOWN, 9001, 0.25f, 0.0f));
  feed(fingerEvent(SDL_FINGERDOWN, 42, 1.0f, 0.75f));
  feed(fingerEvent(SDL_FINGERDOWN, 42, 0.5f, 0.5f, /*touch device*/ 8));  // same finger id, another device
  feed(mouseButton(SDL_MOUSEBUTTONDOWN, 0, 0));
  frame();
  ASSERT_EQ(input.touchCount(), 4);
  EXPECT_EQ(touch(1)->position, (Vec2{200, 600}));
  EXPECT_EQ(touch(2)->position, (Vec2{800, 150}));
  EXPECT_EQ(touch(3)->position, (Vec2{400, 300}));
  EXPECT_TRUE(touch(0));

  feed(fingerEvent(SDL_FINGERMOTION, 42, 0.5f, 0.25f));
  feed(fingerEvent(SDL_FINGERMOTION, 555, 0.1f, 0.1f));  // never went down: ignored
  feed(fingerEvent(SDL_FINGERUP, 9001, 0.375f, 0.125f));
  frame();
  EXPECT_EQ(input.touchCount(), 4);
  EXPECT_EQ(touch(2)->phase, TouchPhase::Moved);
  EXPECT_EQ(touch(2)->position, (Vec2{400, 450}));
  EXPECT_EQ(touch(1)->phase, TouchPhase::Ended);
  EXPECT_EQ(touch(1)->position, (Vec2{300, 525}));

  // The freed number is the lowest free one, and is used again.
  feed(fingerEvent(SDL_FINGERDOWN, 77, 0.0f, 1.0f));
  frame();
  ASSERT_TRUE(touch(1));
  EXPECT_EQ(touch(1)->phase, TouchPhase::Began);
  EXPECT_EQ(touch(1)->position, (Vec2{0, 0}));
}

TEST_F(SdlInput, KeysMapToKeyCodesAndRepeatsAreIgnored) {
  const std::vector<std::pair<SDL_Keycode, KeyCode>> keys = {
      {SDLK_ESCAPE, KeyCode::Escape}, {SDLK_AC_BACK, KeyCode::Escape},  {SDLK_a, KeyCode::A},
      {SDLK_z, KeyCode::Z},           {SDLK_0, KeyCode::Alpha0},        {SDLK_9, KeyCode::Alpha9},
      {SDLK_RETURN, KeyCode::Return}, {SDLK_KP_ENTER, KeyCode::Return}, {SDLK_BACKSPACE, KeyCode::Backspace},
      {SDLK_SPACE, KeyCode::Space},   {SDLK_F12, KeyCode::F12},         {SDLK_LEFT, KeyCode::LeftArrow},
  };
  for (auto [sdl, code] : keys) {
    feed(keyEvent(SDL_KEYDOWN, sdl));
    frame();
    EXPECT_TRUE(input.getKeyDown(code)) << SDL_GetKeyName(sdl);
    feed(keyEvent(SDL_KEYDOWN, sdl, 1));  // held: repeats
    feed(keyEvent(SDL_KEYUP, sdl));
    frame();
    EXPECT_TRUE(input.getKeyUp(code)) << SDL_GetKeyName(sdl);
    frame();
    EXPECT_FALSE(input.getKey(code)) << SDL_GetKeyName(sdl);
  }

  // A repeat on its own (the down was missed) presses nothing; an unmapped key neither.
  feed(keyEvent(SDL_KEYDOWN, SDLK_b, 1));
  feed(keyEvent(SDL_KEYDOWN, SDLK_CAPSLOCK));
  frame();
  EXPECT_FALSE(input.anyKeyDown());
}

TEST_F(SdlInput, TextIsPassedOn) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::strcpy(e.text.text, "h\xC3\xA9");
  feed(e);
  frame();
  EXPECT_EQ(input.inputString(), "h\xC3\xA9");
}

TEST_F(SdlInput, FocusLossForgetsTouchesKeysAndFingerNumbers) {
  feed(fingerEvent(SDL_FINGERDOWN, 5, 0.5f, 0.5f));
  feed(fingerEvent(SDL_FINGERDOWN, 6, 0.5f, 0.5f));
  feed(keyEvent(SDL_KEYDOWN, SDLK_ESCAPE));
  frame();
  ASSERT_EQ(input.touchCount(), 2);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  feed(e);
  frame();
  EXPECT_EQ(input.touchCount(), 0);
  EXPECT_FALSE(input.getKey(KeyCode::Escape));
  // Finger 6 lifted while unfocused: its number was dropped with the rest.
  feed(fingerEvent(SDL_FINGERUP, 6, 0.5f, 0.5f));
  feed(fingerEvent(SDL_FINGERDOWN, 6, 0.1f, 0.1f));
  frame();
  ASSERT_EQ(input.touchCount(), 1);
  EXPECT_EQ(input.getTouch(0).fingerId, 1);
}
