#include "scenes/itsy_bitsy_spider/register.h"

#include "engine/core/registry.h"
#include "scenes/itsy_bitsy_spider/IBS_DragonFly.h"
#include "scenes/itsy_bitsy_spider/IBS_Particles.h"

namespace rhymes {

void registerItsyBitsySpiderTypes() {
  auto& r = stage::Registry::global();
  r.add<IBS_DragonFly>("IBS_DragonFly");
  r.add<IBS_Dragonfly_Script>("IBS_Dragonfly_Script");
  r.add<IBS_Fish_Script>("IBS_Fish_Script");
  r.add<IBS_Flower_Script>("IBS_Flower_Script");
  r.add<IBS_Spider3_Script>("IBS_Spider3_Script");
  r.add<IBS_Watercan_Script>("IBS_Watercan_Script");
  r.add<RainManager>("RainManager");
}

}  // namespace rhymes
