#include "engine/core/input.h"

#include <algorithm>

namespace stage {

void Input::pointerDown(int f, Vec2 p) { queue_.push_back({Kind::Down, f, p, KeyCode::None, {}}); }
void Input::pointerMove(int f, Vec2 p) { queue_.push_back({Kind::Move, f, p, KeyCode::None, {}}); }
void Input::pointerUp(int f, Vec2 p) { queue_.push_back({Kind::Up, f, p, KeyCode::None, {}}); }
void Input::pointerCancel(int f) { queue_.push_back({Kind::Cancel, f, {}, KeyCode::None, {}}); }
void Input::keyDown(KeyCode k) { queue_.push_back({Kind::KeyDown, 0, {}, k, {}}); }
void Input::keyUp(KeyCode k) { queue_.push_back({Kind::KeyUp, 0, {}, k, {}}); }
void Input::textInput(const std::string& t) { queue_.push_back({Kind::Text, 0, {}, KeyCode::None, t}); }

void Input::reset() {
  queue_.clear();
  touches_.clear();
  held_.clear();
  down_.clear();
  up_.clear();
  text_.clear();
  mouseDown_ = mouseUp_ = mouseHeld_ = false;
  taken_.clear();
  hiddenUntilUp_.clear();
  worldTapsBlocked = false;
}

void Input::takeKey(KeyCode key) { taken_.insert(key); }

void Input::giveBackKey(KeyCode key) {
  if (!taken_.erase(key)) return;
  if (held_.count(key)) hiddenUntilUp_.insert(key);
}

Touch* Input::findTouch(int finger) {
  for (auto& t : touches_)
    if (t.fingerId == finger) return &t;
  return nullptr;
}

const Touch& Input::getTouch(int index) const {
  static const Touch none{};
  if (index < 0 || index >= touchCount()) return none;
  return touches_[static_cast<std::size_t>(index)];
}

void Input::beginFrame(double now) {
  std::erase_if(touches_, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
  for (auto& t : touches_) {
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = {};
  }
  down_.clear();
  up_.clear();
  text_.clear();

  std::vector<Event> later;
  std::set<int> changed;  // fingers that began or ended in this frame
  std::set<KeyCode> keysChanged;
  for (auto& e : queue_) {
    const bool pointer = e.kind == Kind::Down || e.kind == Kind::Move || e.kind == Kind::Up || e.kind == Kind::Cancel;
    if (pointer && changed.count(e.finger)) {
      later.push_back(e);
      continue;
    }
    if ((e.kind == Kind::KeyDown || e.kind == Kind::KeyUp) && keysChanged.count(e.key)) {
      later.push_back(e);
      continue;
    }
    switch (e.kind) {
      case Kind::Down: {
        if (Touch* t = findTouch(e.finger)) {  // a missed up: treat as a move
          t->deltaPosition += e.position - t->position;
          t->position = e.position;
          if (t->phase == TouchPhase::Stationary) t->phase = TouchPhase::Moved;
          break;
        }
        Touch t;
        t.fingerId = e.finger;
        t.position = e.position;
        t.phase = TouchPhase::Began;
        const bool close = now - lastTapTime_ <= multiTapTime && Vec2::distance(e.position, lastTapPosition_) <= multiTapDistance;
        t.tapCount = close ? lastTapCount_ + 1 : 1;
        touches_.push_back(t);
        changed.insert(e.finger);
        break;
      }
      case Kind::Move:
        if (Touch* t = findTouch(e.finger)) {
          t->deltaPosition += e.position - t->position;
          t->position = e.position;
          if (t->phase == TouchPhase::Stationary) t->phase = TouchPhase::Moved;
        }
        break;
      case Kind::Up:
        if (Touch* t = findTouch(e.finger)) {
          t->deltaPosition += e.position - t->position;
          t->position = e.position;
          t->phase = TouchPhase::Ended;
          lastTapTime_ = now;
          lastTapPosition_ = e.position;
          lastTapCount_ = t->tapCount;
          changed.insert(e.finger);
        }
        break;
      case Kind::Cancel:
        if (Touch* t = findTouch(e.finger)) {
          t->phase = TouchPhase::Canceled;
          changed.insert(e.finger);
        }
        break;
      case Kind::KeyDown:
        if (!held_.count(e.key)) {
          down_.insert(e.key);
          held_.insert(e.key);
          keysChanged.insert(e.key);
        }
        break;
      case Kind::KeyUp:
        if (held_.count(e.key)) {
          up_.insert(e.key);
          held_.erase(e.key);
          keysChanged.insert(e.key);
        }
        break;
      case Kind::Text:
        text_ += e.text;
        break;
    }
  }
  queue_ = std::move(later);
  // A key hidden until it comes up: its up (and anything later) is its own again.
  std::erase_if(hiddenUntilUp_, [&](KeyCode k) { return !held_.count(k) && !up_.count(k); });

  // Mouse button 0 mirrors the first touch.
  mouseDown_ = mouseUp_ = false;
  if (!touches_.empty()) {
    const Touch& t = touches_.front();
    mousePosition_ = t.position;
    mouseDown_ = t.phase == TouchPhase::Began;
    mouseUp_ = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    mouseHeld_ = !mouseUp_;
  } else {
    mouseHeld_ = false;
  }
}

bool Input::getMouseButton(int b) const { return b == 0 && mouseHeld_; }
bool Input::getMouseButtonDown(int b) const { return b == 0 && mouseDown_; }
bool Input::getMouseButtonUp(int b) const { return b == 0 && mouseUp_; }

}  // namespace stage
