// Every move between screens through the real scene files, in the headless world.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/core/config.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/random.h"
#include "engine/engine.h"
#include "engine/headless/headless_world.h"
#include "engine/platform/application.h"
#include "engine/platform/device.h"
#include "engine/platform/url_opener.h"
#include "engine/physics/collider2d.h"
#include "engine/render/camera.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "plugin/register.h"
#include "promo/register.h"
#include "plugin/ui/ParentalGate.h"
#include "plugin/ui/ParentalGateScript.h"
#include "rhyme/register.h"
#include "scenes/register.h"
#include "shell/GameManager.h"
#include "shell/backgroundMusic.h"
#include "shell/register.h"

namespace {

// Sees, late in each frame, whether the loading text is up (a load replaces it at the frame's end).
struct LoadingProbe : stage::Component {
  static inline bool seen = false;
  void lateUpdate() override {
    if (stage::find("LoadingText")) seen = true;
  }
};

struct Navigation : ::testing::Test {
  void SetUp() override {
    stage::Paths::reset();
    stage::registerEngineTypes();
    rhymes::registerRhymeTypes();
    rhymes::registerSceneTypes();
    rhymes::registerShellTypes();
    rhymes::registerPluginTypes();
    rhymes::registerPromoTypes();
    stage::clearQuitRequest();
    stage::buildConfig().loadFile(stage::Paths::streamingAssetsDir() / "config.json");
    stage::resetDevice();
    stage::installAudio(world);
    ASSERT_TRUE(world.loadBuildList(stage::Paths::streamingAssetsDir() / "scenes" / "build.json"));
  }
  void TearDown() override {
    rhymes::backgroundMusic::instance.reset();
    stage::buildConfig().clear();
  }

  void open(const std::string& scene) {
    world.loadScene(scene);
    world.runFrames(3);
  }
  void click(const std::string& path) {
    stage::SceneObject* o = world.find(path);
    ASSERT_NE(o, nullptr) << path;
    o->getComponent<stage::Button>()->click();
    world.runFrames(2);
  }
  void holdBack(int frames = 1) {
    world.input().keyDown(stage::KeyCode::Escape);
    world.runFrames(frames);
    world.input().keyUp(stage::KeyCode::Escape);
    world.runFrames(2);
  }
  rhymes::backgroundMusic* music() const { return rhymes::findBackgroundMusic(); }
  // Gives the player a track of its own (the packaged ones may be missing in a fresh checkout).
  void withTrack() {
    music()->audioList.assign(
        1, stage::AssetRef<stage::AudioClip>{"t", stage::AudioClip::fromSamples("t", std::vector<float>(44100 * 2 * 5, 0.1f))});
  }
  // Taps the middle of the collider tagged `tag`.
  void tapTagged(const std::string& tag) {
    stage::SceneObject* o = world.findWithTag(tag);
    ASSERT_NE(o, nullptr) << tag;
    const stage::Vec3 p = stage::Camera::main()->worldToScreenPoint(o->transform().position());
    world.tap({p.x, p.y});
    world.runFrames(2);
  }

  stage::LogCapture log;  // the packaged scenes are loud about art still missing here
  stage::HeadlessWorld world;
};

}  // namespace

TEST_F(Navigation, TheBuildListHasTheShellScreensFirst) {
  ASSERT_GE(world.buildList().size(), 8u);
  EXPECT_EQ(world.buildList()[0].name, "HomeScreenScene");
  EXPECT_EQ(world.buildList()[1].name, "RhymeSetScene");
  EXPECT_EQ(world.buildList()[2].name, "CreditScene");
  for (const char* s : {"JackAndJill", "ItsRainingScene", "HumptyDumpty", "ItsyBitsySpider", "BabaBlackSheep"})
    EXPECT_GE(world.sceneIndex(s), 3) << s;
}

TEST_F(Navigation, HomeBackOpensTheExitPanelOnceAndItsButtons) {
  open("HomeScreenScene");
  EXPECT_EQ(world.find("ExitPanel"), nullptr);
  holdBack(3);
  EXPECT_NE(world.find("ExitPanel"), nullptr);
  EXPECT_EQ(world.activeSceneIndex(), 0) << "GameManager does nothing on the home screen";
  auto* home = world.find("HomeScreen")->getComponent<rhymes::HomeScreenScript>();
  EXPECT_TRUE(home->exited);
  holdBack();
  stage::SceneObject* panel = world.find("ExitPanel");
  ASSERT_NE(panel, nullptr) << "not reopened or stacked";
  // While it counts as open, Back does not open it again: hidden some other way, it stays hidden.
  panel->setActive(false);
  holdBack();
  EXPECT_FALSE(panel->activeSelf());
  panel->setActive(true);
  click("Canvas/ExitPanel/Card/ExitNoButton");
  EXPECT_EQ(world.find("ExitPanel"), nullptr);
  EXPECT_FALSE(home->exited);
  holdBack();
  click("Canvas/ExitPanel/Card/ExitYesButton");
  EXPECT_TRUE(stage::quitRequested());
}

TEST_F(Navigation, TheHomeScreenStartsWithTheSharedBackFlagsCleared) {
  rhymes::HomeScreenScript::exitapp = true;  // left over from an earlier home screen
  rhymes::HomeScreenScript::backpressed = true;
  open("HomeScreenScene");
  EXPECT_EQ(world.find("ExitPanel"), nullptr);
  EXPECT_FALSE(rhymes::HomeScreenScript::exitapp);
  EXPECT_FALSE(rhymes::HomeScreenScript::backpressed);
}

TEST_F(Navigation, PlayThenThumbnailOpensTheRhymeAndStopsTheMusic) {
  open("HomeScreenScene");
  ASSERT_NE(music(), nullptr);
  click("PlayButton");
  EXPECT_EQ(world.activeSceneName(), "RhymeSetScene");
  world.runFrames(2);
  // A tap on the second thumbnail ("It's Raining", world (0, 1.6)): screen (960, 700).
  world.tap({960, 700});
  world.runFrames(2);
  EXPECT_EQ(world.activeSceneName(), "ItsRainingScene");
  EXPECT_TRUE(log.contains("Clicked - ItsRainingScene"));
  EXPECT_TRUE(log.contains("button Tag :ItsRainingScene"));
  EXPECT_FALSE(music()->bgMusicPlaying());
}

TEST_F(Navigation, AHeldOrMovingTouchOpensNothingAndUntaggedCollidersDoNothing) {
  open("RhymeSetScene");
  world.touchDown({960, 700});
  world.runFrames(5);
  world.touchMove({970, 700});
  world.runFrames(2);
  EXPECT_EQ(world.activeSceneName(), "RhymeSetScene");
  world.touchUp({970, 700});
  world.runFrames(2);
  EXPECT_EQ(world.activeSceneName(), "ItsRainingScene") << "the frame the touch ends counts";
  open("RhymeSetScene");
  stage::SceneObject* plain = world.createObject("Plain");  // untagged, away from the thumbnails
  plain->transform().setPosition({-8.5f, -4.5f, 0});
  plain->addComponent<stage::BoxCollider2D>();
  world.runFrames(1);
  world.tap({960 - 850, 540 - 450});
  world.runFrames(2);
  EXPECT_EQ(world.activeSceneName(), "RhymeSetScene");
}

TEST_F(Navigation, EveryThumbnailTagOpensItsRhyme) {
  const std::pair<const char*, const char*> thumbs[] = {{"button1", "JackAndJill"},
                                                        {"button2", "ItsRainingScene"},
                                                        {"button3", "HumptyDumpty"},
                                                        {"button4", "ItsyBitsySpider"},
                                                        {"button5", "BabaBlackSheep"}};
  for (const auto& [tag, scene] : thumbs) {
    SCOPED_TRACE(tag);
    open("RhymeSetScene");
    tapTagged(tag);
    EXPECT_EQ(world.activeSceneName(), scene);
  }
}

TEST_F(Navigation, AThumbnailOfAMenuWithARhymeSelectedOpensNothing) {
  open("RhymeSetScene");
  auto thumbs = world.findObjectsOfType<rhymes::ThumbScript>();
  ASSERT_FALSE(thumbs.empty());
  for (auto* t : thumbs) t->isRhymeSelected = true;
  tapTagged("button1");
  EXPECT_EQ(world.activeSceneName(), "RhymeSetScene");
}

TEST_F(Navigation, BackKeyTable) {
  struct Case {
    const char* from;
    const char* to;
    bool loadingShown;
  };
  const Case cases[] = {
      {"RhymeSetScene", "HomeScreenScene", true},
      {"CreditScene", "HomeScreenScene", false},
      {"JackAndJill", "RhymeSetScene", true},
      {"BabaBlackSheep", "RhymeSetScene", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    open(c.from);
    stage::SceneObject* probe = world.createObject("Probe");
    world.dontDestroyOnLoad(probe);
    probe->addComponent<LoadingProbe>();
    LoadingProbe::seen = false;
    world.input().keyDown(stage::KeyCode::Escape);
    world.stepFrame();  // the load happens at the end of this frame
    EXPECT_EQ(LoadingProbe::seen, c.loadingShown) << "in the frame of the press";
    world.destroy(probe);
    world.input().keyUp(stage::KeyCode::Escape);
    world.runFrames(2);
    EXPECT_EQ(world.activeSceneName(), c.to);
  }
}

TEST_F(Navigation, BackButtonsOfTheMenuAndTheRhymesResumeTheMusic) {
  open("HomeScreenScene");
  withTrack();
  // The button itself starts the music, in its own frame (the next screen's music manager
  // would start it a frame later).
  for (const char* from : {"JackAndJill", "RhymeSetScene"}) {
    SCOPED_TRACE(from);
    open(from);
    music()->stopMusic();
    world.find("BackButton")->getComponent<stage::Button>()->click();
    EXPECT_TRUE(music()->bgMusicPlaying());
    world.runFrames(2);
  }
  EXPECT_EQ(world.activeSceneName(), "HomeScreenScene");
}

TEST_F(Navigation, TheMenuRestartsTheMusicAfterABackKeyFromARhyme) {
  open("HomeScreenScene");
  open("RhymeSetScene");
  world.tap({960, 700});
  world.runFrames(3);
  ASSERT_FALSE(music()->bgMusicPlaying());
  holdBack();
  world.runFrames(2);
  EXPECT_EQ(world.activeSceneName(), "RhymeSetScene");
  // Playing needs a track; the packaged ones may still be missing in a fresh checkout.
  if (!music()->audioList.empty() && music()->audioList[0]) {
    EXPECT_TRUE(music()->bgMusicPlaying());
  }
}

TEST_F(Navigation, CreditsPanelsSwapAndRateUsOpensTheStorePage) {
  std::vector<std::string> opened;
  stage::setUrlOpener([&](const std::string& u) {
    opened.push_back(u);
    return true;
  });
  stage::buildConfig().set("links.gateEveryExit", "false");
  open("CreditScene");
  click("Canvas/InfoPanel/CreditsButton");
  EXPECT_EQ(world.find("InfoPanel"), nullptr);
  EXPECT_NE(world.find("CreditsPanel"), nullptr);
  click("Canvas/CreditsPanel/CreditsBackButton");
  EXPECT_NE(world.find("InfoPanel"), nullptr);
  click("Canvas/InfoPanel/RateUsButton");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "https://apps.example.com/store/apps/details?id=org.rhymes.nursery");
  stage::setPlatform(stage::RuntimePlatform::IPhonePlayer);
  click("Canvas/InfoPanel/RateUsButton");
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1],
            "https://itunes.example.com/WebObjects/MZStore.woa/wa/viewContentsUserReviews?id=0000000000"
            "&pageNumber=0&sortOrdering=2&type=Purple+Software&mt=8");
  stage::setPlatform(stage::RuntimePlatform::Android);
  click("InfoBackButton");
  EXPECT_EQ(world.activeSceneName(), "HomeScreenScene");
  stage::setUrlOpener({});
}

TEST_F(Navigation, WithEveryExitGatedRateUsAsksThePluginsGateFirst) {
  std::vector<std::string> opened;
  stage::setUrlOpener([&](const std::string& u) {
    opened.push_back(u);
    return true;
  });
  ASSERT_TRUE(stage::buildConfig().getBool("links.gateEveryExit")) << "the build's own setting";
  open("HomeScreenScene");  // brings the plug-in root, which stays
  open("CreditScene");
  auto gates = [&] { return world.findObjectsOfType<TorvaPlugin::UI::Parentalgate::ParentalGate>(); };
  click("Canvas/InfoPanel/RateUsButton");
  ASSERT_EQ(gates().size(), 1u);
  EXPECT_TRUE(opened.empty());
  gates().front()->Exit();
  world.runFrames(2);
  EXPECT_TRUE(gates().empty());
  EXPECT_TRUE(opened.empty()) << "a closed gate keeps the address in the app";

  click("Canvas/InfoPanel/RateUsButton");
  ASSERT_EQ(gates().size(), 1u);
  auto* gate = gates().front();
  for (char c : gate->answer) gate->ButtonPressed(std::string(1, c));
  world.runFrames(70);
  EXPECT_EQ(opened, std::vector<std::string>{"https://apps.example.com/store/apps/details?id=org.rhymes.nursery"});
  stage::setUrlOpener({});
}

// ---- the parental gate in front of the credits ----

struct Gate : Navigation {
  void SetUp() override {
    Navigation::SetUp();
    open("HomeScreenScene");
    click("InfoButton");
    panel = world.find("ParentalGatePanel");
    ASSERT_NE(panel, nullptr);
    gate = panel->getComponent<ParentalGateScript>();
  }
  std::string question() { return world.find("Canvas/ParentalGatePanel/Card/Question")->getComponent<stage::Text>()->text; }
  std::string wrong() { return world.find("Canvas/ParentalGatePanel/Card/WrongAnswer")->getComponent<stage::Text>()->text; }
  void press(int digit) { click("Canvas/ParentalGatePanel/Card/Key" + std::to_string(digit)); }
  void pose(int a, int b) {  // a known question
    gate->Question();
    ParentalGateScript::a = a;
    ParentalGateScript::b = b;
    ParentalGateScript::c = a + b;
    ParentalGateScript::noofdigits = a + b < 10 ? 1 : 2;
    ParentalGateScript::digit1 = a + b < 10 ? a + b : (a + b) / 10;
    ParentalGateScript::digit2 = a + b < 10 ? 0 : (a + b) % 10;
  }
  stage::SceneObject* panel = nullptr;
  ParentalGateScript* gate = nullptr;
};

TEST_F(Gate, AOneDigitSumDecidesOnTheFirstPress) {
  EXPECT_EQ(question().rfind("What is  ", 0), 0u) << question();
  pose(3, 4);
  press(5);
  EXPECT_EQ(wrong(), "Wrong Answer. Try Again.");
  EXPECT_EQ(question(), "What is  3 + 4 = ?");
  press(7);
  EXPECT_EQ(world.activeSceneName(), "CreditScene");
}

TEST_F(Gate, ATwoDigitSumWaitsForTheSecondDigitEvenAfterAWrongFirst) {
  // A real question with a two-digit sum, read off the card and answered through the keys.
  int a = 0, b = 0;
  auto wanted = [&] { return a + b >= 10 && (a + b) / 10 != (a + b) % 10; };  // two different digits
  for (int i = 0; i < 500 && !wanted(); ++i) {
    gate->Question();
    ASSERT_EQ(std::sscanf(question().c_str(), "What is  %d + %d = ?", &a, &b), 2) << question();
  }
  ASSERT_TRUE(wanted());
  const int tens = (a + b) / 10, units = (a + b) % 10;
  const int wrongTens = tens == 1 ? 2 : 1;
  press(wrongTens);
  EXPECT_EQ(question(), "What is  " + std::to_string(a) + " + " + std::to_string(b) + " = " + std::to_string(wrongTens) + "_");
  EXPECT_EQ(wrong(), "");
  press(units);
  EXPECT_EQ(wrong(), "Wrong Answer. Try Again.");
  EXPECT_EQ(world.activeSceneName(), "HomeScreenScene");
  press(units);  // the digits the other way round
  press(tens);
  EXPECT_EQ(world.activeSceneName(), "HomeScreenScene");
  press(tens);
  press(units);
  EXPECT_EQ(world.activeSceneName(), "CreditScene");
}

TEST_F(Gate, TheLargestSumAndTheBackButton) {
  pose(20, 10);
  press(3);
  press(0);
  EXPECT_EQ(world.activeSceneName(), "CreditScene");
  open("HomeScreenScene");
  click("InfoButton");
  click("Canvas/ParentalGatePanel/Card/GateBackButton");
  EXPECT_EQ(world.find("ParentalGatePanel"), nullptr);
  EXPECT_EQ(world.activeSceneName(), "HomeScreenScene");
}

TEST_F(Gate, QuestionsStayInRange) {
  for (int i = 0; i < 200; ++i) {
    gate->Question();
    ASSERT_GE(ParentalGateScript::a, 1);
    ASSERT_LE(ParentalGateScript::a, 20);
    ASSERT_GE(ParentalGateScript::b, 1);
    ASSERT_LE(ParentalGateScript::b, 10);
  }
}

// ---- the music player ----

TEST_F(Navigation, MusicRules) {
  open("HomeScreenScene");
  rhymes::backgroundMusic* m = music();
  ASSERT_NE(m, nullptr);
  auto* src = m->getComponent<stage::AudioSource>();
  m->audioList.assign(1, stage::AssetRef<stage::AudioClip>{"t", stage::AudioClip::fromSamples("t", std::vector<float>(44100 * 2 * 5, 0.1f))});
  m->stopMusic();
  m->changeMusic();
  world.runSeconds(1);
  const float t = src->time();
  m->changeMusic();
  world.stepFrame();
  EXPECT_GT(src->time(), t) << "a playing track is not restarted";
  src->setVolume(1);
  world.stepFrame();
  EXPECT_FLOAT_EQ(src->volume(), 0.4f);
  // A second music object in a reloaded home screen destroys itself.
  open("RhymeSetScene");
  open("HomeScreenScene");
  int players = 0;
  for (auto* o : world.roots()) players += o->name() == "BackgroundMusic" ? 1 : 0;
  EXPECT_EQ(players, 1);
  EXPECT_EQ(music(), m);
}

TEST_F(Navigation, TheMusicPlayerHoldsOnlyTheTrackThatPlays) {
  open("HomeScreenScene");
  open("RhymeSetScene");  // its own player goes away without loading anything
  rhymes::backgroundMusic* m = music();
  ASSERT_NE(m, nullptr);
  auto* src = m->getComponent<stage::AudioSource>();
  ASSERT_EQ(m->audioList.size(), 3u);
  if (!src->clip()) GTEST_SKIP() << "the packaged music is missing here";
  auto held = [&] {
    int n = 0;
    for (const auto& t : m->audioList) n += t.asset ? 1 : 0;
    return n;
  };
  std::set<std::string> heard;
  for (int i = 0; i < 30 && heard.size() < 3; ++i) {
    EXPECT_EQ(held(), 1) << "pick " << i;
    EXPECT_TRUE(src->clip()->streamed()) << "music stays compressed";
    heard.insert(src->clip()->name());
    m->stopMusic();
    m->changeMusic();
    EXPECT_TRUE(m->bgMusicPlaying());
  }
  EXPECT_EQ(heard.size(), 3u) << "every track can still play";
}
