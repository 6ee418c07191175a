#include "scenes/register.h"

#include "engine/core/registry.h"

namespace rhymes {

void registerSceneTypes() {
  // One line per rhyme folder, e.g. registerJackAndJillTypes();
}

}  // namespace rhymes
