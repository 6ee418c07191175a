#include "shell/register.h"

#include "engine/core/registry.h"
#include "shell/GameManager.h"
#include "shell/LoadingLevel.h"
#include "shell/SingAlong.h"
#include "shell/backgroundMusic.h"
#include "shell/decorations.h"

namespace rhymes {

void registerShellTypes() {
  auto& r = stage::Registry::global();
  r.add<GameManager>("GameManager");
  r.add<ThumbScript>("ThumbScript");
  r.add<HomeScreenScript>("HomeScreenScript");
  r.add<NewBehaviourScript>("NewBehaviourScript");
  r.add<NewBehaviourScript2>("NewBehaviourScript2");
  r.add<InfoCreditScript>("InfoCreditScript");
  r.add<backgroundMusic>("backgroundMusic");
  r.add<bgMusicManager>("bgMusicManager");
  r.add<LoadingLevel>("LoadingLevel");
  r.add<Loading_Script>("Loading_Script");
  r.add<CoverPage>("CoverPage");
  r.add<RhymeButtonAnimation>("RhymeButtonAnimation");
  r.add<Star_Blink>("Star_Blink");
  r.add<SetRenderQueue>("SetRenderQueue");
  r.add<FPSDisplay>("FPSDisplay");
  r.add<SongChoice>("SongChoice");
  r.add<SingAlongToggle>("SingAlongToggle");
}

}  // namespace rhymes
