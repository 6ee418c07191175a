#include "shell/register.h"

#include "engine/core/registry.h"
#include "plugin/ui/ParentalGateScript.h"
#include "shell/GameManager.h"
#include "shell/backgroundMusic.h"

namespace rhymes {

void registerShellTypes() {
  auto& r = stage::Registry::global();
  r.add<GameManager>("GameManager");
  r.add<ThumbScript>("ThumbScript");
  r.add<HomeScreenScript>("HomeScreenScript");
  r.add<NewBehaviourScript2>("NewBehaviourScript2");
  r.add<InfoCreditScript>("InfoCreditScript");
  r.add<backgroundMusic>("backgroundMusic");
  r.add<bgMusicManager>("bgMusicManager");
  r.add<ParentalGateScript>("ParentalGateScript");
}

}  // namespace rhymes
