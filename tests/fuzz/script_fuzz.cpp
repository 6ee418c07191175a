// Automation scripts: any text parsed; what parses is played into an empty headless world
// for a bounded number of frames.
#include "app/script.h"
#include "engine/headless/headless_world.h"
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::quiet();
  std::string error;
  auto script = rhymes::parseScript(fuzz::text(data, size), error);
  if (!script) return 0;
  stage::HeadlessWorld world(1.0);  // long frames: waits end within the frame budget
  world.setScreenSize({640, 360});
  rhymes::ScriptRunner runner(std::move(*script));
  for (int frame = 0; frame < 700 && !runner.finished(); ++frame) {
    runner.beforeFrame(world);
    world.stepFrame();
  }
  return 0;
}
