#include "scenes/its_raining/register.h"

#include "engine/core/registry.h"
#include "scenes/its_raining/IR_Bush_Script.h"
#include "scenes/its_raining/IR_Cloud_Script.h"
#include "scenes/its_raining/IR_OldMan_Script.h"
#include "scenes/its_raining/IR_Window_Script.h"

namespace rhymes {

void registerItsRainingTypes() {
  auto& r = stage::Registry::global();
  r.add<IR_Bush_Script>("IR_Bush_Script");
  r.add<IR_Light_Script>("IR_Light_Script");
  r.add<IR_Cloud_Script>("IR_Cloud_Script");
  r.add<IR_OldMan_Script>("IR_OldMan_Script");
  r.add<IR_Star_Script>("IR_Star_Script");
  r.add<IR_Window_Script>("IR_Window_Script");
}

}  // namespace rhymes
