// rhymes: the app. Opens a window (or runs headless on the simulated clock), loads the
// build list's first scene and runs frames until the window closes or a limit is reached.
#include <iostream>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "app/app.h"
#include "app/options.h"

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // Blocks of 256 KB and more (pictures, sounds) are mapped on their own and given back when
  // freed, so what a scene held does not stay in the heap after it (glibc would otherwise raise
  // this bound to the largest block freed).
  mallopt(M_MMAP_THRESHOLD, 256 << 10);
  // One heap for every thread: the window's start-up thread would otherwise make the GL driver's
  // start-up allocations in a fresh arena, every page of it faulted in anew (a few ms).
  mallopt(M_ARENA_MAX, 1);
#endif
  rhymes::Options options;
  std::string error;
  switch (rhymes::parseOptions({argv + 1, argv + argc}, options, error)) {
    case rhymes::ParseResult::Help: std::cout << rhymes::usage(); return 0;
    case rhymes::ParseResult::Error: std::cerr << "rhymes: " << error << "\n" << rhymes::usage(); return 2;
    case rhymes::ParseResult::Run: break;
  }

  rhymes::App app(std::move(options));
  if (!app.configure() || !app.build()) return app.exitCode();
  return app.run();
}
