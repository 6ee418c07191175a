#include "engine/sdl/sdl_input.h"

#include <SDL.h>

#include <map>
#include <set>
#include <utility>

#include "engine/core/input.h"

namespace stage {
namespace {

// SDL's (touch device, finger) to the small numbers touches carry; 0 belongs to the mouse.
struct FingerMap {
  std::map<std::pair<SDL_TouchID, SDL_FingerID>, int> ids;

  int assign(SDL_TouchID touch, SDL_FingerID finger) {
    auto key = std::make_pair(touch, finger);
    if (auto it = ids.find(key); it != ids.end()) return it->second;
    std::set<int> used;
    for (const auto& [k, v] : ids) used.insert(v);
    int id = 1;
    while (used.count(id)) ++id;
    ids[key] = id;
    return id;
  }
  int find(SDL_TouchID touch, SDL_FingerID finger) const {
    auto it = ids.find({touch, finger});
    return it == ids.end() ? -1 : it->second;
  }
  void release(SDL_TouchID touch, SDL_FingerID finger) { ids.erase({touch, finger}); }
};

FingerMap& fingers() {
  static FingerMap m;
  return m;
}

KeyCode mapKey(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (k - SDLK_0));
  if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (k - SDLK_F1));
  switch (k) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK: return KeyCode::Escape;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return KeyCode::Return;
    case SDLK_BACKSPACE: return KeyCode::Backspace;
    case SDLK_TAB: return KeyCode::Tab;
    case SDLK_SPACE: return KeyCode::Space;
    case SDLK_DELETE: return KeyCode::Delete;
    case SDLK_UP: return KeyCode::UpArrow;
    case SDLK_DOWN: return KeyCode::DownArrow;
    case SDLK_RIGHT: return KeyCode::RightArrow;
    case SDLK_LEFT: return KeyCode::LeftArrow;
    default: return KeyCode::None;
  }
}

}  // namespace

void resetSdlInput() { fingers().ids.clear(); }

void feedSdlEvent(const SDL_Event& e, Input& input, int windowWidth, int windowHeight) {
  const auto w = static_cast<float>(windowWidth);
  const auto h = static_cast<float>(windowHeight);
  // Window pixel rows count down from the top; screen rows count up from the bottom.
  auto mousePoint = [h](int x, int y) { return Vec2{static_cast<float>(x), h - 1.0f - static_cast<float>(y)}; };
  auto fingerPoint = [w, h](float x, float y) { return Vec2{x * w, (1.0f - y) * h}; };

  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // Touches arrive as finger events; SDL's mouse copies of them would count twice.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      if (e.type == SDL_MOUSEBUTTONDOWN)
        input.pointerDown(0, mousePoint(e.button.x, e.button.y));
      else
        input.pointerUp(0, mousePoint(e.button.x, e.button.y));
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID || !(e.motion.state & SDL_BUTTON_LMASK)) break;
      input.pointerMove(0, mousePoint(e.motion.x, e.motion.y));
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // The mouse's touch copies (SDL_HINT_MOUSE_TOUCH_EVENTS) would count twice as well.
      if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
      const Vec2 p = fingerPoint(e.tfinger.x, e.tfinger.y);
      FingerMap& map = fingers();
      if (e.type == SDL_FINGERDOWN) {
        input.pointerDown(map.assign(e.tfinger.touchId, e.tfinger.fingerId), p);
      } else {
        const int id = map.find(e.tfinger.touchId, e.tfinger.fingerId);
        if (id < 0) break;  // began before we were listening
        if (e.type == SDL_FINGERMOTION) {
          input.pointerMove(id, p);
        } else {
          input.pointerUp(id, p);
          map.release(e.tfinger.touchId, e.tfinger.fingerId);
        }
      }
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (e.key.repeat) break;
      const KeyCode k = mapKey(e.key.keysym.sym);
      if (k == KeyCode::None) break;
      if (e.type == SDL_KEYDOWN)
        input.keyDown(k);
      else
        input.keyUp(k);
      break;
    }
    case SDL_TEXTINPUT:
      input.textInput(e.text.text);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        input.reset();
        resetSdlInput();
      }
      break;
    default:
      break;
  }
}

}  // namespace stage
