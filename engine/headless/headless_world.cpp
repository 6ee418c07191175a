#include "engine/headless/headless_world.h"

#include <chrono>
#include <thread>

namespace stage {

void HeadlessWorld::runFrames(int n) {
  for (int i = 0; i < n; ++i) stepFrame();
}

void HeadlessWorld::runSeconds(double s) {
  const double end = time().time + s - 1e-9;
  while (time().time < end) stepFrame();
}

bool HeadlessWorld::runUntil(const std::function<bool()>& pred, int maxFrames) {
  for (int i = 0; i < maxFrames; ++i) {
    stepFrame();
    if (pred()) return true;
  }
  return false;
}

bool HeadlessWorld::runUntilWithin(const std::function<bool()>& pred, double realSeconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
  while (std::chrono::steady_clock::now() < until) {
    stepFrame();
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return false;
}

void HeadlessWorld::tap(Vec2 screen, int finger) {
  touchDown(screen, finger);
  stepFrame();
  touchUp(screen, finger);
  stepFrame();
}

void HeadlessWorld::drag(Vec2 from, Vec2 to, int steps, int finger) {
  touchDown(from, finger);
  stepFrame();
  for (int i = 1; i <= steps; ++i) {
    float t = static_cast<float>(i) / static_cast<float>(steps);
    touchMove(from + (to - from) * t, finger);
    stepFrame();
  }
  touchUp(to, finger);
  stepFrame();
}

void HeadlessWorld::pressKey(KeyCode key) {
  input().keyDown(key);
  stepFrame();
  input().keyUp(key);
  stepFrame();
}

}  // namespace stage
