#include "rhyme/register.h"

#include "engine/core/registry.h"
#include "rhyme/DragRigidBody2D.h"
#include "rhyme/Dragable.h"
#include "rhyme/GameScript.h"
#include "rhyme/StoryCue.h"
#include "rhyme/SpecialEffectsScript.h"
#include "rhyme/cameraScript.h"
#include "rhyme/characterTapScript.h"
#include "rhyme/readTextFile.h"

namespace rhymes {

void registerRhymeTypes() {
  auto& r = stage::Registry::global();
  r.add<characterTapScript>("characterTapScript");
  r.add<character2StepTapScript>("character2StepTapScript");
  r.add<reverseCharacterAnimScript>("reverseCharacterAnimScript");
  r.add<playAudioOnTap>("playAudioOnTap");
  r.add<SpecialEffectsScript>("SpecialEffectsScript");
  r.add<cameraScript>("cameraScript");
  r.add<DragRigidBody2D>("DragRigidBody2D");
  r.add<Dragable>("Dragable");
  r.add<GameScript>("GameScript");
  r.add<readTextFile>("readTextFile");
  r.add<StoryCue>("StoryCue");
}

}  // namespace rhymes
