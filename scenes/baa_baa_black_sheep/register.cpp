#include "scenes/baa_baa_black_sheep/register.h"

#include "engine/core/registry.h"
#include "scenes/baa_baa_black_sheep/BBS_House1_Script.h"
#include "scenes/baa_baa_black_sheep/BBS_Wife_Script.h"

namespace rhymes {

void registerBaaBaaBlackSheepTypes() {
  auto& r = stage::Registry::global();
  r.add<BBS_House1_Script>("BBS_House1_Script");
  r.add<BBS_Wife_Script>("BBS_Wife_Script");
}

}  // namespace rhymes
