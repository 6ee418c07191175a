#include "scenes/register.h"

#include "engine/core/registry.h"
#include "scenes/baa_baa_black_sheep/register.h"
#include "scenes/humpty_dumpty/register.h"
#include "scenes/its_raining/register.h"
#include "scenes/itsy_bitsy_spider/register.h"
#include "scenes/jack_and_jill/register.h"
#include "scenes/peer_workload/register.h"

namespace rhymes {

void registerSceneTypes() {
  // One line per rhyme folder.
  registerBaaBaaBlackSheepTypes();
  registerJackAndJillTypes();
  registerHumptyDumptyTypes();
  registerItsRainingTypes();
  registerItsyBitsySpiderTypes();
  registerPeerWorkloadTypes();
}

}  // namespace rhymes
