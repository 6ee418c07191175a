#pragma once
// The headless world: frames of a fixed delta on a simulated clock, with scripted input.
// Tests and automation both drive the app through it.
#include <functional>

#include "engine/core/input.h"
#include "engine/core/world.h"

namespace stage {

class HeadlessWorld : public World {
 public:
  explicit HeadlessWorld(double frameDelta = 1.0 / 60.0) : frameDelta_(frameDelta) {}

  double frameDelta() const { return frameDelta_; }
  void setFrameDelta(double dt) { frameDelta_ = dt; }

  void stepFrame() { step(frameDelta_); }
  void runFrames(int n);
  // Runs whole frames until at least s seconds of game time have passed.
  void runSeconds(double s);
  // Runs frames until pred() is true (checked after each frame); false if maxFrames ran out.
  bool runUntil(const std::function<bool()>& pred, int maxFrames = 100000);
  // The same, bounded by real time: for answers from other threads, which a busy machine may
  // keep waiting. Each frame leaves them a moment.
  bool runUntilWithin(const std::function<bool()>& pred, double realSeconds);

  // Scripted input, applied at the next frame.
  void touchDown(Vec2 screen, int finger = 0) { input().pointerDown(finger, screen); }
  void touchMove(Vec2 screen, int finger = 0) { input().pointerMove(finger, screen); }
  void touchUp(Vec2 screen, int finger = 0) { input().pointerUp(finger, screen); }
  // Down in one frame, up in the next: the up frame is the one a tap test sees.
  void tap(Vec2 screen, int finger = 0);
  // Down at from, steps moves to `to`, then up; one frame per event.
  void drag(Vec2 from, Vec2 to, int steps = 10, int finger = 0);
  // Down in one frame, up in the next.
  void pressKey(KeyCode key);

 private:
  double frameDelta_;
};

}  // namespace stage
