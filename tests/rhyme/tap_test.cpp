// Tap reactions through real controllers, colliders and sounds; the effects factory.
#include "engine/render/particles.h"
#include "engine/render/trail.h"
#include "rhyme/SpecialEffectsScript.h"
#include "rhyme/characterTapScript.h"
#include "rhyme_fixture.h"

using namespace rhyme_test;
using rhymes::characterTapScript;

namespace {

struct TapReaction : RhymeWorld {
  // A character at (x, 0) with the reaction controller, a 2 s sound and the tap component.
  template <class T>
  T* character(const std::string& name, float x, float soundSeconds = 2) {
    stage::SceneObject* o = tappable(name, {x, 0});
    animated(o);
    withSound(o, soundSeconds);
    T* c = o->addComponent<T>();
    o->setActive(true);
    return c;
  }
};

}  // namespace

TEST_F(TapReaction, BothObjectsOfOneNameReactAndTheControllerCallsBack) {
  auto* a = character<characterTapScript>("Frog", -3);
  auto* b = character<characterTapScript>("Frog", 3);
  auto* other = character<characterTapScript>("Duck", 0);
  world.stepFrame();
  tapAt({-3, 0});
  for (auto* c : {a, b}) {
    EXPECT_TRUE(c->anim->getBool("characterTapped"));
    EXPECT_TRUE(c->getComponent<stage::AudioSource>()->isPlaying());
    EXPECT_TRUE(c->isAudioPlaying);
  }
  EXPECT_FALSE(other->anim->getBool("characterTapped"));
  world.stepFrame();
  EXPECT_EQ(a->anim->currentStateName(), "Tap");
  // The clip's end event ends the reaction: parameters back, sound cut.
  world.runSeconds(0.6);
  for (auto* c : {a, b}) {
    EXPECT_FALSE(c->anim->getBool("characterTapped"));
    EXPECT_TRUE(c->anim->getBool("characterAnimFinished"));
    EXPECT_FALSE(c->getComponent<stage::AudioSource>()->isPlaying());
    EXPECT_FALSE(c->isAudioPlaying);
  }
  world.stepFrame();
  EXPECT_EQ(a->anim->currentStateName(), "Idle");
}

TEST_F(TapReaction, ATouchCountsWhereItEndsNotWhereItBegan) {
  auto* c = character<characterTapScript>("Frog", 0);
  world.stepFrame();
  world.drag(screenOf({-6, 3}), screenOf({0, 0}), 5);  // begins elsewhere, ends on the frog
  EXPECT_TRUE(c->anim->getBool("characterTapped"));
  c->characterAnimationFinished();
  world.drag(screenOf({0, 0}), screenOf({6, 3}), 5);  // begins on it, ends off it
  EXPECT_FALSE(c->anim->getBool("characterTapped"));
}

TEST_F(TapReaction, TapsDuringAReactionNeitherRestartNorReplayTheSound) {
  auto* c = character<characterTapScript>("Frog", 0, 0.2f);  // a sound shorter than the reaction
  world.stepFrame();
  tapAt({0, 0});
  auto* sound = c->getComponent<stage::AudioSource>();
  world.runSeconds(0.25);
  EXPECT_FALSE(sound->isPlaying()) << "the short sound ran out";
  tapAt({0, 0});  // still reacting: no replay
  EXPECT_FALSE(sound->isPlaying());
  c->characterAnimationFinished();
  tapAt({0, 0});  // a new reaction starts the sound again
  EXPECT_TRUE(sound->isPlaying());
}

TEST_F(TapReaction, TwoStepSequence) {
  auto* c = character<rhymes::character2StepTapScript>("Duck", 0);
  world.stepFrame();
  tapAt({0, 0});
  EXPECT_FALSE(c->anim->getBool("characterReversed"));
  c->callOperation("characterAnimation1Finished");
  EXPECT_TRUE(c->isReversed);
  tapAt({0, 0});
  EXPECT_TRUE(c->anim->getBool("characterReversed")) << "step 2";
  c->callOperation("characterAnimation2Finished");
  EXPECT_TRUE(c->anim->getBool("characterReversed")) << "as after step 1";
  EXPECT_FALSE(c->isReversed);
  tapAt({0, 0});
  EXPECT_FALSE(c->anim->getBool("characterReversed")) << "step 1 again";
}

TEST_F(TapReaction, ReverseSequenceLogsAndPlaysBackwards) {
  auto* c = character<rhymes::reverseCharacterAnimScript>("Flower", 0);
  world.stepFrame();
  tapAt({0, 0});
  stage::LogCapture log;
  c->callOperation("characterAnimationFinished");
  EXPECT_TRUE(c->anim->getBool("characterReversed"));
  EXPECT_TRUE(log.contains("characterAnimationFinished false 0"));
  c->callOperation("characterReverseAnimationFinished");
  EXPECT_TRUE(log.contains("characterReverseAnimationFinished  1"));
  EXPECT_FLOAT_EQ(c->anim->speed(), -1);
}

TEST_F(TapReaction, WithoutASoundTheParametersAreStillSet) {
  stage::SceneObject* o = tappable("Bell", {0, 0});
  animated(o);
  auto* c = o->addComponent<characterTapScript>();
  auto* onTap = o->addComponent<rhymes::playAudioOnTap>();
  (void)onTap;
  o->setActive(true);
  world.stepFrame();
  tapAt({0, 0});
  EXPECT_TRUE(c->anim->getBool("characterTapped"));
  EXPECT_FALSE(c->isAudioPlaying);
}

TEST_F(TapReaction, PlayAudioOnTapPlaysItsOwnSoundWithoutRestartingIt) {
  stage::SceneObject* o = tappable("Bell", {0, 0});
  stage::AudioSource* sound = withSound(o, 2);
  o->addComponent<rhymes::playAudioOnTap>();
  stage::SceneObject* other = tappable("Drum", {3, 0});
  stage::AudioSource* otherSound = withSound(other, 2);
  world.stepFrame();
  tapAt({3, 0});
  EXPECT_FALSE(sound->isPlaying()) << "a tap on another object";
  EXPECT_FALSE(otherSound->isPlaying()) << "only the component's own object sounds";
  tapAt({0, 0});
  EXPECT_TRUE(sound->isPlaying());
  world.runSeconds(0.5);
  const float t = sound->time();
  tapAt({0, 0});
  EXPECT_GE(sound->time(), t) << "a playing sound is not restarted";
  world.runSeconds(2);
  EXPECT_FALSE(sound->isPlaying());
  tapAt({0, 0});
  EXPECT_TRUE(sound->isPlaying()) << "a finished sound plays again";
}

// ---- the effects factory ----

struct Effects : RhymeWorld {
  void SetUp() override {
    RhymeWorld::SetUp();
    stage::SceneObject* exp = world.createObject("Explosion");
    exp->setActive(false);
    auto* ps = exp->addComponent<stage::ParticleSystem>();
    ps->setDuration(1.5f);
    ps->looping = false;
    stage::SceneObject* vor = world.createObject("Vortex");
    vor->setActive(false);
    vor->addComponent<stage::ParticleSystem>();
    stage::SceneObject* trail = world.createObject("Trail");
    trail->setActive(false);
    trail->addComponent<stage::TrailRenderer>()->time = 0.5f;
    factory = world.createObject("Effects")->addComponent<rhymes::SpecialEffectsScript>();
    factory->explosionEffect = ps;
    factory->vortexEffect = vor->getComponent<stage::ParticleSystem>();
    factory->trailsPrefab = trail;
  }
  rhymes::SpecialEffectsScript* factory = nullptr;
};

TEST_F(Effects, ExplosionsVanishAfterTheirDurationVorticesAndTrailsStay) {
  stage::ParticleSystem* e = rhymes::SpecialEffectsScript::MakeExplosion({1, 2, 0});
  stage::ParticleSystem* v = rhymes::SpecialEffectsScript::MakeVortex({0, 0, 0});
  stage::SceneObject* t = rhymes::SpecialEffectsScript::MakeTrail({0, 0, 0});
  ASSERT_TRUE(e && v && t);
  EXPECT_TRUE(e->gameObject()->activeInHierarchy()) << "copies of inactive templates are shown";
  EXPECT_NEAR(e->transform().position().x, 1, 1e-5);
  stage::Ref<stage::SceneObject> er(e->gameObject()), vr(v->gameObject()), tr(t);
  world.runSeconds(1.4);
  EXPECT_TRUE(er);
  world.runSeconds(0.2);
  EXPECT_FALSE(er) << "gone after its duration";
  world.runSeconds(5);
  EXPECT_TRUE(vr && tr);
}

TEST_F(Effects, MissingFactoryOrTemplatesAreLogged) {
  stage::LogCapture log;
  factory->vortexEffect.reset();
  rhymes::SpecialEffectsScript* f = factory;
  world.stepFrame();  // start()
  EXPECT_TRUE(log.contains("Missing Vortex Effect!"));
  EXPECT_EQ(rhymes::SpecialEffectsScript::MakeVortex({0, 0, 0}), nullptr);
  world.destroy(f->gameObject());
  world.stepFrame();
  EXPECT_EQ(rhymes::SpecialEffectsScript::MakeExplosion({0, 0, 0}), nullptr);
  EXPECT_TRUE(log.contains("There is no SpecialEffectsScript in the scene!"));
}
