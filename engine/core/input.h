#pragma once
// Touches, mouse button 0 and keys as components read them in a frame.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace stage {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vec2 position;       // pixels, origin bottom-left
  Vec2 deltaPosition;  // since the previous frame
  TouchPhase phase = TouchPhase::Began;
  int tapCount = 1;
};

// Key codes; the Back key arrives as Escape.
enum class KeyCode : int {
  None = 0,
  Backspace = 8,
  Tab = 9,
  Return = 13,
  Escape = 27,
  Space = 32,
  Alpha0 = 48, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  A = 97, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Delete = 127,
  UpArrow = 273, DownArrow, RightArrow, LeftArrow,
  F1 = 282, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};

class Input {
 public:
  // ---- fed by a backend or a script; applied at the next frame's input phase ----
  void pointerDown(int fingerId, Vec2 position);
  void pointerMove(int fingerId, Vec2 position);
  void pointerUp(int fingerId, Vec2 position);
  void pointerCancel(int fingerId);
  void keyDown(KeyCode key);
  void keyUp(KeyCode key);
  void textInput(const std::string& utf8);
  // Forgets every touch, key and queued event (used on focus loss).
  void reset();

  // Applies queued events: ended touches of the last frame go, the others become stationary,
  // and a touch gets at most one begin or end per frame (the rest waits for the next frame).
  void beginFrame(double now);

  // ---- read by components ----
  int touchCount() const { return static_cast<int>(touches_.size()); }
  const Touch& getTouch(int index) const;
  const std::vector<Touch>& touches() const { return touches_; }
  // Mouse button 0 follows the first touch; other buttons are never down.
  bool getMouseButton(int button) const;
  bool getMouseButtonDown(int button) const;
  bool getMouseButtonUp(int button) const;
  Vec2 mousePosition() const { return mousePosition_; }
  // A key taken by an overlay (below) reads as up here.
  bool getKey(KeyCode key) const { return held_.count(key) > 0 && !hidden(key); }
  bool getKeyDown(KeyCode key) const { return down_.count(key) > 0 && !hidden(key); }
  bool getKeyUp(KeyCode key) const { return up_.count(key) > 0 && !hidden(key); }
  bool anyKeyDown() const { return !down_.empty(); }

  // ---- a full-screen overlay (an ad) over the app ----
  // Takes the key from every other reader until given back; the overlay reads its presses
  // with takenKeyDown. A key given back while held stays hidden until it comes up, so the
  // press that closed the overlay does nothing else.
  void takeKey(KeyCode key);
  void giveBackKey(KeyCode key);
  bool takenKeyDown(KeyCode key) const { return down_.count(key) > 0 && taken_.count(key) > 0; }
  // While true, tap tests into the world find nothing; the UI still gets the pointer.
  bool worldTapsBlocked = false;
  // Text typed in this frame.
  const std::string& inputString() const { return text_; }

  // Taps closer than this in time (seconds) and space (pixels) count up the tap count.
  double multiTapTime = 0.3;
  float multiTapDistance = 60;

 private:
  enum class Kind { Down, Move, Up, Cancel, KeyDown, KeyUp, Text };
  struct Event {
    Kind kind;
    int finger = 0;
    Vec2 position;
    KeyCode key = KeyCode::None;
    std::string text;
  };
  Touch* findTouch(int finger);
  bool hidden(KeyCode key) const { return taken_.count(key) > 0 || hiddenUntilUp_.count(key) > 0; }

  std::vector<Event> queue_;
  std::vector<Touch> touches_;
  std::set<KeyCode> held_, down_, up_;
  std::set<KeyCode> taken_, hiddenUntilUp_;
  std::string text_;
  Vec2 mousePosition_;
  bool mouseDown_ = false, mouseUp_ = false, mouseHeld_ = false;
  double lastTapTime_ = -1e9;
  Vec2 lastTapPosition_;
  int lastTapCount_ = 0;
};

}  // namespace stage
