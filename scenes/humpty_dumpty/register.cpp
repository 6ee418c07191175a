#include "scenes/humpty_dumpty/register.h"

#include "engine/core/registry.h"
#include "scenes/humpty_dumpty/HD_Carriage_Script.h"
#include "scenes/humpty_dumpty/HD_Chimney_Script.h"
#include "scenes/humpty_dumpty/HD_Crown_Script.h"
#include "scenes/humpty_dumpty/HD_Flyingbird_Script.h"

namespace rhymes {

void registerHumptyDumptyTypes() {
  auto& r = stage::Registry::global();
  r.add<HD_Carriage_Script>("HD_Carriage_Script");
  r.add<HD_Chimney_Script>("HD_Chimney_Script");
  r.add<HD_Crown_Script>("HD_Crown_Script");
  r.add<HD_Flyingbird_Script>("HD_Flyingbird_Script");
}

}  // namespace rhymes
