// StoryCue against a real readTextFile on the simulated clock: the lyric lines drive named
// animators' parameters, and a new play-through applies the reset list.
#include "engine/audio/audio_system.h"
#include "rhyme/StoryCue.h"
#include "rhyme/readTextFile.h"
#include "rhyme_fixture.h"

namespace {

using rhymes::StoryCue;

// Idle -> Fallen on the "fall" trigger; "wet" (bool) and "step" (int) drive nothing.
const char* kStoryController = R"({
  "parameters": [{"name": "fall", "type": "trigger"}, {"name": "wet", "type": "bool"},
                 {"name": "step", "type": "int"}],
  "defaultState": "Idle",
  "states": [{"name": "Idle", "clip": "Animations/idle.clip.json", "loop": true},
             {"name": "Fallen", "clip": "Animations/idle.clip.json", "loop": true}],
  "transitions": [{"from": "Idle", "to": "Fallen", "conditions": [{"parameter": "fall", "mode": "true"}]},
                  {"from": "Fallen", "to": "Idle", "conditions": [{"parameter": "step", "mode": "equals", "value": 0}]}]
})";

// Lines at 0.5, 1.0 and 1.5 s into a 4 s song; the end marker at 3 s.
const char* kLyrics = "  0.500 | Humpty sat\n  1.000 | on a wall\n  1.500 | had a fall\n  3.000 | END\n";

const char* kStory = R"({"objects": [
  {"name": "Humpty", "components": [{"type": "Animator", "controller": "Animations/story.controller.json"}]},
  {"name": "Wall"},
  {"name": "Story", "components": [{"type": "StoryCue",
    "cues": [{"line": 0, "target": "Humpty", "parameter": "step", "kind": "int", "value": 2},
             {"line": 1, "target": "Humpty", "parameter": "wet", "kind": "bool", "value": true},
             {"line": 2, "target": "Humpty", "parameter": "fall", "kind": "trigger"},
             {"line": 2, "target": "Nobody", "parameter": "fall", "kind": "trigger"},
             {"line": 2, "target": "Wall", "parameter": "fall", "kind": "trigger"}],
    "reset": [{"target": "Humpty", "parameter": "wet", "kind": "bool", "value": false},
              {"target": "Humpty", "parameter": "step", "kind": "int", "value": 0}]}]}]})";

class Story : public rhyme_test::RhymeWorld {
 protected:
  void SetUp() override {
    RhymeWorld::SetUp();
    stage::installAudio(world);
    write("Animations/story.controller.json", kStoryController);
    write("Lyrics/story.txt", kLyrics);
    load(kStory);
    humpty = world.find("Humpty")->getComponent<stage::Animator>();
    cue = world.find("Story")->getComponent<StoryCue>();
    stage::SceneObject* song = world.createObject("Song");
    song->setActive(false);
    withSound(song, 4);
    auto* lyrics = song->addComponent<rhymes::readTextFile>();
    lyrics->fileName = "Lyrics/story.txt";
    song->setActive(true);
  }
  void load(const char* scene) {
    write("scenes/story.json", scene);
    world.setBuildList({{"story", "scenes/story.json"}});
    world.loadSceneNow("story");
  }
  void until(double t) { world.runSeconds(t - world.time().time); }

  stage::Animator* humpty = nullptr;
  StoryCue* cue = nullptr;
};

TEST_F(Story, LinesSetParametersAndTheRestartResetsThem) {
  stage::LogCapture log;
  // The song starts 1 s after the scene; the lines come up at the first poll past their times.
  struct Case {
    double at;
    const char* state;
    int step;
    bool wet;
  } cases[] = {
      {1.3, "Idle", 0, false},    // before the first line
      {1.8, "Idle", 2, false},    // line 0: step = 2
      {2.3, "Idle", 2, true},     // line 1: wet
      {2.8, "Fallen", 2, true},   // line 2: the trigger moved the animator
      {4.6, "Fallen", 2, true},   // the song has ended; the restart comes a second later
      {5.3, "Idle", 0, false},    // the new play-through reset wet and step (step 0 leads back)
      {6.8, "Fallen", 2, true},   // and the story runs again
  };
  for (const Case& c : cases) {
    until(c.at);
    EXPECT_EQ(humpty->currentStateName(), c.state) << "at " << c.at;
    EXPECT_EQ(humpty->getInteger("step"), c.step) << "at " << c.at;
    EXPECT_EQ(humpty->getBool("wet"), c.wet) << "at " << c.at;
  }
  EXPECT_EQ(log.count("no object 'Nobody'"), 1) << log.dump();
  EXPECT_EQ(log.count("'Wall' has no Animator"), 1) << log.dump();
}

TEST_F(Story, ADisabledOrDestroyedCueHearsNothing) {
  const std::size_t before = rhymes::readTextFile::lineShown.size();
  cue->setEnabled(false);
  until(2.8);
  EXPECT_EQ(humpty->getInteger("step"), 0);
  EXPECT_EQ(humpty->currentStateName(), "Idle");
  EXPECT_EQ(rhymes::readTextFile::lineShown.size(), before - 1);
  cue->setEnabled(true);
  world.destroy(&cue->object());
  world.runFrames(1);
  EXPECT_EQ(rhymes::readTextFile::lineShown.size(), before - 1);
  until(6.8);  // the next play-through raises -1 and the lines again, with no listener left
  EXPECT_EQ(humpty->currentStateName(), "Idle");
}

TEST_F(Story, BadCuesAreReportedAndTheRestRead) {
  stage::LogCapture log;
  load(R"({"objects": [{"name": "S", "components": [{"type": "StoryCue", "cues": [
      {"line": 1, "target": "A", "parameter": "p", "kind": "jump"},
      {"line": 1, "target": "A", "parameter": "p", "kind": "bool"},
      {"line": 1, "target": "A", "parameter": "p", "kind": "int", "value": 2.5},
      {"line": 3, "target": "A", "parameter": "p", "kind": "int", "value": 4}]}]}]})");
  auto* c = world.find("S")->getComponent<StoryCue>();
  ASSERT_EQ(c->cues.size(), 4u);
  EXPECT_EQ(c->cues[3].line, 3);
  EXPECT_EQ(c->cues[3].value, 4);
  EXPECT_EQ(c->cues[3].kind, StoryCue::Kind::Int);
  EXPECT_TRUE(log.contains("'kind' must be"));
  EXPECT_TRUE(log.contains("a bool cue needs"));
  EXPECT_TRUE(log.contains("an int cue needs"));
}

}  // namespace
