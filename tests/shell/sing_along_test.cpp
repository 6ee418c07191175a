// The sing-along choice through the real scenes: the menu's toggle, the settings store and the
// clip each rhyme plays.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/core/assets.h"
#include "engine/core/config.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/engine.h"
#include "engine/headless/headless_world.h"
#include "engine/platform/device.h"
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "plugin/register.h"
#include "rhyme/readTextFile.h"
#include "rhyme/register.h"
#include "scenes/register.h"
#include "shell/SingAlong.h"
#include "shell/backgroundMusic.h"
#include "shell/register.h"

namespace fs = std::filesystem;

namespace {

struct SingAlong : ::testing::Test {
  void SetUp() override {
    stage::Paths::reset();
    std::random_device rd;
    data = fs::temp_directory_path() / ("sing-along-test-" + std::to_string(rd()));
    stage::Paths::setPersistentDataPath(data);
    stage::resetSettings();
    stage::registerEngineTypes();
    rhymes::registerRhymeTypes();
    rhymes::registerSceneTypes();
    rhymes::registerShellTypes();
    rhymes::registerPluginTypes();
    stage::buildConfig().loadFile(stage::Paths::streamingAssetsDir() / "config.json");
    stage::resetDevice();
    stage::installAudio(world);
    ASSERT_TRUE(world.loadBuildList(stage::Paths::streamingAssetsDir() / "scenes" / "build.json"));
  }
  void TearDown() override {
    rhymes::backgroundMusic::instance.reset();
    stage::resetSettings();
    stage::Paths::reset();
    std::error_code ec;
    fs::remove_all(data, ec);
  }
  void open(const std::string& scene) {
    world.loadScene(scene);
    world.runFrames(3);
  }
  std::string caption() { return world.find("Canvas/SingAlongButton/Caption")->getComponent<stage::Text>()->text; }
  std::string toggleSprite() {
    stage::SceneObject* b = world.find("Canvas/SingAlongButton");
    EXPECT_NE(b, nullptr);
    if (!b) return {};
    return b->getComponent<stage::Image>()->sprite.path;
  }
  // The stored choice as a fresh store reads it from disk, next to what others keep there.
  int storedOnDisk() const { return stage::SettingsStore(data / "settings.json").getInt(rhymes::kInstrumentalSongsKey, -1); }

  fs::path data;
  stage::LogCapture log;
  stage::HeadlessWorld world;
};

}  // namespace

TEST_F(SingAlong, TheMenuToggleShowsFlipsAndKeepsTheChoice) {
  EXPECT_FALSE(rhymes::instrumentalSongs()) << "sung is the default";
  stage::settings().setString("userID", "kept");  // another part's value in the same store
  open("RhymeSetScene");
  EXPECT_EQ(toggleSprite(), "Sprites/Shell/sing.png");
  world.find("Canvas/SingAlongButton")->getComponent<stage::Button>()->click();
  world.runFrames(1);
  EXPECT_TRUE(rhymes::instrumentalSongs());
  EXPECT_EQ(toggleSprite(), "Sprites/Shell/instrumental.png");
  EXPECT_EQ(caption(), "Sing along");
  EXPECT_EQ(storedOnDisk(), 1) << "saved at once";
  EXPECT_EQ(stage::SettingsStore(data / "settings.json").getString("userID"), "kept") << "one store, nothing lost";

  open("HomeScreenScene");
  open("RhymeSetScene");
  EXPECT_EQ(toggleSprite(), "Sprites/Shell/instrumental.png") << "the menu shows the stored choice";
  world.find("Canvas/SingAlongButton")->getComponent<stage::Button>()->click();
  world.runFrames(1);
  EXPECT_EQ(toggleSprite(), "Sprites/Shell/sing.png");
  EXPECT_EQ(caption(), "Singing");
  EXPECT_EQ(storedOnDisk(), 0);
}

TEST_F(SingAlong, EveryRhymePlaysTheChosenVersionWithTheSameLyrics) {
  const std::vector<std::pair<std::string, std::string>> rhymes = {
      {"JackAndJill", "JackAndJill"},   {"ItsRainingScene", "ItsRaining"},
      {"HumptyDumpty", "HumptyDumpty"}, {"ItsyBitsySpider", "ItsyBitsySpider"},
      {"BabaBlackSheep", "BabaBlackSheep"}};
  for (bool instrumental : {false, true}) {
    rhymes::setInstrumentalSongs(instrumental);
    for (const auto& [scene, stem] : rhymes) {
      SCOPED_TRACE(scene + (instrumental ? " instrumental" : " sung"));
      open(scene);
      world.runSeconds(1.5);
      stage::SceneObject* song = world.find("Song");
      ASSERT_NE(song, nullptr);
      auto* source = song->getComponent<stage::AudioSource>();
      ASSERT_NE(source->clip(), nullptr);
      const std::string want = instrumental ? "Audio/Songs/Instrumental/" + stem + ".ogg" : "Audio/Songs/" + stem + ".ogg";
      std::string err;
      auto wanted = stage::Assets::load<stage::AudioClip>(want, err);
      ASSERT_TRUE(wanted) << err;
      EXPECT_EQ(source->clip(), wanted.get()) << "playing " << source->clipRef().path;
      EXPECT_TRUE(source->isPlaying()) << "readTextFile started the chosen clip";
      EXPECT_GT(source->time(), 0.2f);
      // Both versions carry the same lyric times: the end marker lies inside either.
      auto* lyrics = song->getComponent<rhymes::readTextFile>();
      ASSERT_TRUE(lyrics->fetchedFile);
      const float end = std::stof(lyrics->timeArray.back());
      EXPECT_LT(end + 0.5f, source->clip()->length()) << "end marker inside the clip";
    }
  }
}

TEST_F(SingAlong, AMissingInstrumentalClipLeavesTheSungSong) {
  rhymes::setInstrumentalSongs(true);
  stage::SceneObject* o = world.createObject("Song");
  o->setActive(false);
  auto* source = o->addComponent<stage::AudioSource>();
  source->setClip(stage::AudioClip::fromSamples("sung", std::vector<float>(4410 * 2, 0.1f)));
  auto* choice = o->addComponent<rhymes::SongChoice>();
  choice->instrumentalClip.path = "Audio/Songs/Instrumental/Nowhere.ogg";
  o->setActive(true);
  world.runFrames(1);
  EXPECT_EQ(source->clip()->name(), "sung");
  EXPECT_TRUE(log.contains("no instrumental clip")) << log.dump();
}
