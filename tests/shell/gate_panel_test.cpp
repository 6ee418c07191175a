// The plug-in's gate panel: a copy of a template filled by its caller, typed on its keypad.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/log.h"
#include "engine/core/op_binding.h"
#include "engine/engine.h"
#include "engine/headless/headless_world.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "plugin/register.h"
#include "promo/register.h"
#include "plugin/ui/ParentalGate.h"
#include "shell/register.h"

using TorvaPlugin::UI::Parentalgate::ParentalGate;

namespace {

struct GatePanel : ::testing::Test {
  void SetUp() override {
    stage::registerEngineTypes();
    rhymes::registerShellTypes();
    rhymes::registerPluginTypes();
    rhymes::registerPromoTypes();
    // The template: the panel, its two text elements and a keypad bound the way a designer binds it.
    stage::SceneObject* t = world.createObject("GateTemplate");
    t->addComponent("TorvaPlugin.UI.Parentalgate.ParentalGate");
    for (const char* part : {"Question", "Answer"}) {
      stage::SceneObject* o = world.createObject(part, t);
      o->addComponent<stage::Text>();
      o->addComponent(std::string("TorvaPlugin.UI.Parentalgate.") + part + "Text");
    }
    stage::SceneObject* keypad = world.createObject("Keypad", t);
    for (const char* key : {"1", "2", "3"}) {
      stage::SceneObject* k = world.createObject(key, keypad);
      k->addComponent<stage::Button>()->onClick.push_back({k, "TorvaPlugin.UI.Parentalgate.PGButton", "Pressed", {}});
      k->addComponent("TorvaPlugin.UI.Parentalgate.PGButton");
    }
    templ = t;
  }

  // A fresh copy, filled before its first frame.
  ParentalGate* show(const std::string& answer) {
    stage::SceneObject* copy = world.instantiate(*templ);
    panel = copy;
    auto* gate = copy->getComponent<ParentalGate>();
    gate->question = "What is 5 + 7?";
    gate->answer = answer;
    gate->handler = [this](bool passed) { reports.push_back(passed); };
    world.stepFrame();
    return gate;
  }
  void press(const char* key) { panel->child(std::string("Keypad/") + key)->getComponent<stage::Button>()->click(); }
  stage::Text* text(const char* part) const { return panel->child(part)->getComponent<stage::Text>(); }

  stage::LogCapture log;
  stage::HeadlessWorld world;
  stage::Ref<stage::SceneObject> templ, panel;
  std::vector<bool> reports;
};

}  // namespace

TEST_F(GatePanel, TypedKeysShowAndTheCheckComesASecondLater) {
  struct Case {
    std::vector<const char*> keys;
    bool passed;
  };
  const Case cases[] = {{{"1", "2"}, true}, {{"2", "1"}, false}, {{"1", "3"}, false}};
  for (const Case& c : cases) {
    reports.clear();
    ParentalGate* gate = show("12");
    EXPECT_EQ(text("Question")->text, "What is 5 + 7?");
    EXPECT_EQ(text("Answer")->text, "");
    std::string typed;
    for (const char* k : c.keys) {
      press(k);
      typed += k;
      EXPECT_EQ(gate->typed, typed);
      EXPECT_EQ(text("Answer")->text, typed);
    }
    world.runSeconds(0.9);
    EXPECT_TRUE(reports.empty()) << "no report before the second is up";
    EXPECT_TRUE(panel);
    world.runSeconds(0.2);
    EXPECT_EQ(reports, std::vector<bool>{c.passed}) << typed;
    EXPECT_FALSE(panel) << "the panel is gone after reporting";
  }
  EXPECT_TRUE(templ) << "the template is untouched";
}

TEST_F(GatePanel, KeysDuringTheWaitStillCountAndOneReportPerPanel) {
  show("12");
  press("1");
  press("2");
  world.runSeconds(0.5);
  press("3");
  world.runSeconds(0.6);
  EXPECT_EQ(reports, std::vector<bool>{false}) << "\"123\" is not \"12\"";
  EXPECT_FALSE(panel);
  world.runSeconds(2);
  EXPECT_EQ(reports.size(), 1u) << "the later check went with the panel";

  // Two checks falling due in one frame still make one report.
  reports.clear();
  show("1");
  press("1");
  press("2");
  world.runSeconds(1.1);
  EXPECT_EQ(reports, std::vector<bool>{false});
  EXPECT_FALSE(panel);
}

TEST_F(GatePanel, ExitReportsFalseOnceAndRemovesThePanel) {
  ParentalGate* gate = show("12");
  press("1");
  press("2");  // a right answer whose check is pending
  gate->Exit();
  gate->Exit();
  EXPECT_EQ(reports, std::vector<bool>{false});
  world.stepFrame();
  EXPECT_FALSE(panel);
  world.runSeconds(1.5);
  EXPECT_EQ(reports, std::vector<bool>{false});
}

TEST_F(GatePanel, WithoutHandlerOrGateItIsLoggedNotFatal) {
  stage::SceneObject* copy = world.instantiate(*templ);
  panel = copy;
  copy->getComponent<ParentalGate>()->Exit();
  EXPECT_TRUE(log.contains(stage::LogLevel::Warning, "no handler")) << log.dump();
  world.stepFrame();
  EXPECT_FALSE(panel);

  stage::SceneObject* stray = world.createObject("7");
  stray->addComponent("TorvaPlugin.UI.Parentalgate.PGButton");
  EXPECT_TRUE(log.contains(stage::LogLevel::Error, "PGButton on '7': no ParentalGate")) << log.dump();
  stray->callOnComponents("Pressed");
}
