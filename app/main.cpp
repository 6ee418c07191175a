// rhymes: the app. Opens a window (or runs headless on the simulated clock), loads the
// build list's first scene and runs frames until the window closes or a limit is reached.
#include <iostream>

#include "app/app.h"
#include "app/options.h"

int main(int argc, char** argv) {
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
