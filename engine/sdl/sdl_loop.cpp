#include "engine/sdl/sdl_loop.h"

#include <SDL.h>

#include "engine/core/world.h"
#include "engine/sdl/sdl_input.h"

namespace stage {

bool SdlEventPump::pump(World& world) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) quit_ = true;
    // Positions come in window units; the window's own size scales them.
    int w = 0, h = 0;
    if (SDL_Window* win = SDL_GetWindowFromID(e.window.windowID)) SDL_GetWindowSize(win, &w, &h);
    if (w <= 0 || h <= 0) {
      w = static_cast<int>(world.screenSize().x);
      h = static_cast<int>(world.screenSize().y);
    }
    feedSdlEvent(e, world.input(), w, h);
  }
  return !quit_;
}

RealClock::RealClock()
    : frequency_(SDL_GetPerformanceFrequency()), start_(SDL_GetPerformanceCounter()), last_(start_) {}

double RealClock::now() const { return double(SDL_GetPerformanceCounter() - start_) / double(frequency_); }

double RealClock::tick() {
  const std::uint64_t t = SDL_GetPerformanceCounter();
  const double dt = double(t - last_) / double(frequency_);
  last_ = t;
  return dt;
}

void quitSdl() { SDL_Quit(); }

}  // namespace stage
