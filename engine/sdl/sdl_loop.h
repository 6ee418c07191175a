#pragma once
// The SDL side of a windowed run's frame loop: window events into the world's input, and the
// real clock that gives each frame its delta.
#include <cstdint>
#include <string>

namespace stage {

class World;

// Feeds every pending SDL event to the world's input (see feedSdlEvent) and notes a request
// to close the window.
class SdlEventPump {
 public:
  // Drains SDL's queue; false once the window (or the system) asked the app to quit.
  bool pump(World& world);
  bool quitRequested() const { return quit_; }

 private:
  bool quit_ = false;
};

// Seconds from SDL's performance counter, counted from the clock's construction.
class RealClock {
 public:
  RealClock();
  // Seconds since construction.
  double now() const;
  // Seconds since the previous tick (since construction for the first).
  double tick();

 private:
  std::uint64_t frequency_;
  std::uint64_t start_;
  std::uint64_t last_;
};

// Whether a window would show on a display: false when SDL's video driver draws nowhere
// ("offscreen", "dummy") or none starts. driver: the driver's name, or why none started.
// When true, SDL's video stays started (the window opens on it) until quitSdl.
bool displayAvailable(std::string& driver);

// Sleeps about that many seconds (for FramePacer).
void sleepSeconds(double seconds);

// Shuts SDL down; call last, after every window, renderer and audio device is gone.
void quitSdl();

}  // namespace stage
