// The lyrics display against a real song clock: small files through both read branches.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/engine.h"
#include "engine/headless/headless_world.h"
#include "engine/ui/text.h"
#include "rhyme/readTextFile.h"
#include "rhyme/register.h"

namespace fs = std::filesystem;
using rhymes::readTextFile;

namespace {

struct Lyrics : ::testing::TestWithParam<bool> {  // param: packaged assets given as a file:// URL
  void SetUp() override {
    std::random_device rd;
    dir = fs::temp_directory_path() / ("lyrics-test-" + std::to_string(rd()));
    fs::create_directories(dir / "Lyrics");
    stage::Paths::setStreamingAssetsPath(GetParam() ? stage::pathToFileUrl(dir) : dir.string());
    stage::registerEngineTypes();
    rhymes::registerRhymeTypes();
    stage::installAudio(world);
  }
  void TearDown() override {
    stage::Paths::reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // A scene object with a 6 s song, the lyrics component and a text element.
  readTextFile* make(const std::string& fileText, const std::string& initial = "initial") {
    std::ofstream(dir / "Lyrics" / "song.txt", std::ios::binary) << fileText;
    stage::SceneObject* textObj = world.createObject("LyricsText");
    text = textObj->addComponent<stage::Text>();
    text->text = initial;
    stage::SceneObject* o = world.createObject("Song");
    o->setActive(false);
    song = o->addComponent<stage::AudioSource>();
    song->setClip(stage::AudioClip::fromSamples("song", std::vector<float>(44100 * 2 * 6, 0.1f)));
    auto* r = o->addComponent<readTextFile>();
    r->fileName = "Lyrics/song.txt";
    r->lyricsText_NewText = text;
    o->setActive(true);
    return r;
  }
  // Runs until game time t (seconds since the start) and returns the text shown.
  std::string at(double t) {
    world.runSeconds(t - world.time().time);
    return text->text;
  }
  stage::HeadlessWorld world{0.01};
  fs::path dir;
  stage::Text* text = nullptr;
  stage::AudioSource* song = nullptr;
};

}  // namespace

TEST_P(Lyrics, TwoLinesShowThenRestartASecondAfterTheEnd) {
  stage::LogCapture log;
  make("  0.500 | Jack and Jill\n  1.000 | went up the hill\n  2.000 | END\n");
  EXPECT_EQ(at(1.3), "initial") << "the song starts a second after the scene, line 0 at 0.5 s into it";
  EXPECT_EQ(at(1.8), "Jack and Jill");
  EXPECT_TRUE(song->isPlaying());
  EXPECT_EQ(at(3.3), "went up the hill") << "the last line stays until the restart";
  EXPECT_TRUE(log.contains("The end"));
  EXPECT_TRUE(song->isPlaying()) << "the rest of the song keeps playing";
  EXPECT_EQ(log.count("Srtatting to show"), 1);
  at(4.3);  // restart 1 s after the end: the song is back near its start
  EXPECT_EQ(log.count("Srtatting to show"), 2);
  EXPECT_LT(song->time(), 0.5f);
  // The second play-through starts again from the first line.
  ASSERT_TRUE(world.runUntil([&] { return song->time() >= 0.8f; }));
  EXPECT_EQ(text->text, "Jack and Jill");
  ASSERT_TRUE(world.runUntil([&] { return song->time() >= 1.3f; }));
  EXPECT_EQ(text->text, "went up the hill");
  EXPECT_TRUE(log.contains(" filePath : "));
}

TEST_P(Lyrics, OneLineShowsNothingAndStillRestarts) {
  stage::LogCapture log;
  make("  1.000 | END\n");
  EXPECT_EQ(at(4.0), "initial");
  EXPECT_GE(log.count("The end"), 1);
  EXPECT_EQ(log.count("Srtatting to show"), 2);
}

TEST_P(Lyrics, TenCharacterLinesClearAndEqualTimesFollowAPollApart) {
  make("  0.000 | one\n  0.000 | two\n  1.000 | \n  3.000 | END\n");
  EXPECT_EQ(at(1.05), "one") << "a first line at 0 shows with the song's start";
  EXPECT_EQ(at(1.25), "two") << "the next poll, 0.2 s later";
  EXPECT_EQ(at(2.3), "") << "a line of exactly 10 characters clears the display";
}

TEST_P(Lyrics, OverdueLinesAppearInOrderOnePerPoll) {
  make("  0.100 | a\n  0.200 | b\n  0.300 | c\n  5.000 | END\n");
  at(1.05);  // the song has started; its first poll, at position 0, showed nothing
  world.step(1.0 / 3.0);  // a stall: the song is past all three times at the next poll
  const std::string first = text->text;
  at(world.time().time + 0.21);
  const std::string second = text->text;
  at(world.time().time + 0.21);
  EXPECT_EQ(first + second + text->text, "abc");
}

TEST_P(Lyrics, CarriageReturnsAndAMissingFinalNewlineReadTheSame) {
  readTextFile* r = make("  0.500 | up the hill\r\n  0.900 | a pail\r\n  2.000 | END");
  at(1.2);
  ASSERT_EQ(r->textArray.size(), 3u);
  EXPECT_EQ(r->textArray[0], "up the hill");
  EXPECT_EQ(r->textArray[1], "a pail");
  EXPECT_EQ(at(2.3), "a pail");
}

TEST_P(Lyrics, BrokenLinesAreSkippedWithALogLine) {
  stage::LogCapture log;
  readTextFile* r = make("  0.500 | good\nshort\n  abc   | not a time\n  2.000 | END\n");
  at(1.2);
  EXPECT_EQ(r->textArray.size(), 2u);
  EXPECT_TRUE(log.contains("line 2: shorter than 10 characters"));
  EXPECT_TRUE(log.contains("line 3: the time '  abc  ' is not a number"));
  EXPECT_EQ(at(1.7), "good");
}

TEST_P(Lyrics, AMissingFileShowsNothingAndTheSongPlaysOnWithoutRestarts) {
  stage::LogCapture log;
  readTextFile* r = make("unused\n");
  r->fileName = "Lyrics/none.txt";
  EXPECT_EQ(at(5.0), "initial");
  EXPECT_TRUE(song->isPlaying());
  EXPECT_EQ(log.count("Srtatting to show"), 1);
  EXPECT_FALSE(log.contains("The end"));
  EXPECT_TRUE(log.contains(stage::LogLevel::Error, "none.txt"));
}

TEST_P(Lyrics, ABlankLineShowsTheRestText) {
  readTextFile* r = make("  0.500 | one\n  1.000 |   \n  1.500 | two\n  3.000 | END\n", "Title");
  r->restText = "Title";
  EXPECT_EQ(at(1.3), "Title") << "the scene's own text before the first line";
  EXPECT_EQ(at(1.8), "one");
  EXPECT_EQ(at(2.3), "Title") << "the verse break";
  EXPECT_EQ(at(2.8), "two");
}

TEST_P(Lyrics, DoubtfulFilesAreReadWithOneWarningEach) {
  struct Case {
    const char* what;
    std::string file;
    const char* warning;  // nullptr: no warning at all
    std::size_t lines;
  };
  const Case cases[] = {
      {"a clean file", "  0.500 | one\n  1.000 | two\n  2.000 | END\n", nullptr, 3},
      {"a byte-order mark is skipped", "\xEF\xBB\xBF  0.500 | one\n  2.000 | END\n", nullptr, 2},
      {"times that go backwards", "  1.500 | one\n  0.500 | two\n  2.000 | END\n",
       "line 2: the time '  0.500' goes back before the line above (  1.500)", 3},
      {"a negative time", " -1.000 | one\n  2.000 | END\n", "line 1: the time ' -1.000' is negative", 2},
      {"a hexadecimal time", "  0x1p0 | one\n  2.000 | END\n", "line 1: the time '  0x1p0' is hexadecimal", 2},
      {"no END line", "  0.500 | one\n  2.000 | two\n", "no END line: the last line ('two')", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"Song", "LyricsText"})
      if (stage::SceneObject* o = world.find(name)) world.destroy(o);
    world.stepFrame();
    stage::LogCapture log;
    readTextFile* r = make(c.file);
    world.runSeconds(1.2);
    EXPECT_EQ(r->textArray.size(), c.lines);
    EXPECT_FALSE(log.contains(stage::LogLevel::Error, "")) << log.dump();
    if (c.warning) {
      EXPECT_EQ(log.count("Lyrics 'Lyrics/song.txt'"), 1) << log.dump();
      EXPECT_TRUE(log.contains(stage::LogLevel::Warning, c.warning)) << log.dump();
    } else {
      EXPECT_FALSE(log.contains(stage::LogLevel::Warning, "")) << log.dump();
    }
  }
}

TEST_P(Lyrics, AFolderIsNoLyricsFile) {
  stage::LogCapture log;
  readTextFile* r = make("unused\n");
  fs::create_directories(dir / "Lyrics" / "folder.txt");
  r->fileName = "Lyrics/folder.txt";
  EXPECT_EQ(at(3.0), "initial");
  EXPECT_TRUE(log.contains(stage::LogLevel::Error, "cannot read")) << log.dump();
  EXPECT_TRUE(log.contains(stage::LogLevel::Error, GetParam() ? "folder.txt" : "folder.txt: is a folder")) << log.dump();
}

INSTANTIATE_TEST_SUITE_P(Branches, Lyrics, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? std::string("Url") : std::string("Path"); });

TEST(LyricLines, SplitRules) {
  using V = std::vector<std::string>;
  EXPECT_EQ(rhymes::splitLyricLines("a\nb\n"), (V{"a", "b"}));
  EXPECT_EQ(rhymes::splitLyricLines("a\r\nb"), (V{"a", "b"}));
  EXPECT_EQ(rhymes::splitLyricLines("a\n\nb"), (V{"a", "", "b"}));
  EXPECT_EQ(rhymes::splitLyricLines(""), V{});
}
