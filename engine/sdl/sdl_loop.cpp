#include "engine/sdl/sdl_loop.h"

#include <SDL.h>

#include <chrono>
#include <thread>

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

bool displayAvailable(std::string& driver) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    driver = std::string("no video driver starts: ") + SDL_GetError();
    return false;
  }
  const char* name = SDL_GetCurrentVideoDriver();
  driver = name ? name : "none";
  const bool shows = driver != "offscreen" && driver != "dummy" && driver != "none";
  // A display's connection stays up for the window that follows (starting it twice costs
  // tens of milliseconds); quitSdl closes it.
  if (!shows) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return shows;
}

void sleepSeconds(double seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void quitSdl() { SDL_Quit(); }

}  // namespace stage
