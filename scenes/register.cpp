#include "scenes/register.h"

#include "engine/core/registry.h"
#include "scenes/humpty_dumpty/register.h"
#include "scenes/its_raining/register.h"

namespace rhymes {

void registerSceneTypes() {
  // One line per rhyme folder, e.g. registerJackAndJillTypes();
  registerHumptyDumptyTypes();
  registerItsRainingTypes();
}

}  // namespace rhymes
