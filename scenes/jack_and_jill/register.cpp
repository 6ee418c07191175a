#include "scenes/jack_and_jill/register.h"

#include "engine/core/registry.h"
#include "scenes/jack_and_jill/jaj_animals.h"
#include "scenes/jack_and_jill/jaj_houses.h"
#include "scenes/jack_and_jill/jaj_toys.h"
#include "scenes/jack_and_jill/jaj_vehicles.h"

namespace rhymes {

void registerJackAndJillTypes() {
  auto& r = stage::Registry::global();
  r.add<jaj_car>("jaj_car");
  r.add<jaj_kite>("jaj_kite");
  r.add<jaj_bus>("jaj_bus");
  r.add<jaj_plane>("jaj_plane");
  r.add<jaj_hotAirBalloon>("jaj_hotAirBalloon");
  r.add<jaj_Goat>("jaj_Goat");
  r.add<jaj_cow>("jaj_cow");
  r.add<jaj_sheep2_bodyScript>("jaj_sheep2_bodyScript");
  r.add<jaj_sheep2_headScript>("jaj_sheep2_headScript");
  r.add<jaj_well>("jaj_well");
  r.add<jaj_house_Script>("jaj_house_Script");
  r.add<jaj_house1_Script>("jaj_house1_Script");
}

}  // namespace rhymes
