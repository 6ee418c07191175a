// Scene files: any text read by the scene loader into a headless world (objects, every
// registered component type's fields, references), then the world is torn down.
#include "engine/core/assets.h"
#include "engine/core/scene_file.h"
#include "engine/headless/headless_world.h"
#include "tests/fuzz/fuzz_common.h"
#include "tests/fuzz/fuzz_types.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::quiet();
  fuzz::registerAllTypes();
  {
    stage::HeadlessWorld world;
    stage::SceneLoader loader(world);
    (void)loader.loadText(fuzz::text(data, size), "fuzz.json");
  }
  stage::Assets::releaseUnused();  // what the scene loaded would otherwise pile up run after run
  return 0;
}
