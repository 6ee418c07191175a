// The dialog service and the desktop bridge: requests refused for missing text, alerts and
// consent dialogs as message boxes or as pending dialogs answered by scripts, answers handed to
// their handlers on the frame loop, the mail composer behind the gate, the gate panel itself.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../engine/test_components.h"
#include "app/script.h"
#include "engine/core/config.h"
#include "engine/engine.h"
#include "engine/platform/device.h"
#include "engine/platform/url_opener.h"
#include "engine/ui/text.h"
#include "plugin/PluginManager.h"
#include "plugin/bridge/DesktopBridge.h"
#include "plugin/bridge/NativeBridge.h"
#include "plugin/register.h"
#include "plugin/ui/ParentalGate.h"
#include "plugin/ui/UIManager.h"

namespace bridge = TorvaPlugin::Bridge;
namespace pg = TorvaPlugin::UI::Parentalgate;
using TorvaPlugin::PluginManager;
using TorvaPlugin::UI::UIManager;
using Strings = std::vector<std::string>;

namespace {

const char* kScene = R"({"objects": [
  {"name": "TorvaPlugin", "components": [
     {"type": "TorvaPlugin.PluginManager"},
     {"type": "TorvaPlugin.PluginResources", "ParentalGate": "TorvaPlugin/Gate"}],
   "children": [
     {"name": "Gate", "components": [{"type": "TorvaPlugin.UI.Parentalgate.ParentalGate"}],
      "children": [{"name": "Question", "components": [{"type": "Text"}, {"type": "TorvaPlugin.UI.Parentalgate.QuestionText"}]}]}]}
]})";

struct Dialogs : stage_test::WorldTest {
  void SetUp() override {
    WorldTest::SetUp();
    stage::registerEngineTypes();
    rhymes::registerPluginTypes();
    bridge::setBridge(nullptr);
    bridge::setMessageBox(nullptr);
    bridge::setGateAsker(nullptr);
    bridge::clearPendingDialogs();
    bridge::deliverAnswers();
    stage::setUrlOpener([](const std::string&) { return true; });
    stage::clearOpenedUrls();
  }
  void TearDown() override {
    bridge::setMessageBox(nullptr);
    bridge::setGateAsker(nullptr);
    bridge::clearPendingDialogs();
    bridge::deliverAnswers();
    stage::setUrlOpener(nullptr);
    stage::buildConfig().clear();
    WorldTest::TearDown();
  }
  UIManager ui;
  std::vector<std::string> heard;
  UIManager::StringHandler record() {
    return [this](const std::string& a) { heard.push_back(a); };
  }
};

}  // namespace

TEST_F(Dialogs, RequestsMissingTextAreRefusedWithTheirLineAndNeverAnswered) {
  struct Case {
    std::function<void(UIManager&, UIManager::StringHandler)> ask;
    const char* line;
  } cases[] = {
      {[](UIManager& u, auto h) { u.showDialog("T", "M", {}, h); }, "Alert requires at least 1 button"},
      {[](UIManager& u, auto h) { u.showConsentDialog("", "https://p", h); }, "Consent alert requires a service url string!"},
      {[](UIManager& u, auto h) { u.showConsentDialog("https://s", "", h); }, "Consent alert requires a privacy url string!"},
      {[](UIManager& u, auto h) { u.showConsentUpdateDialog("", "ok", h); }, "Consent alert requires a url string!"},
      {[](UIManager& u, auto h) { u.showConsentUpdateDialog("https://u", "", h); }, "Consent alert requires a status string!"},
  };
  for (const Case& c : cases) {
    log.clear();
    c.ask(ui, record());
    EXPECT_TRUE(log.contains(stage::LogLevel::Error, c.line)) << c.line << "\n" << log.dump();
    EXPECT_TRUE(bridge::pendingDialogs().empty()) << c.line;
    EXPECT_EQ(bridge::deliverAnswers(), 0);
  }
  EXPECT_TRUE(heard.empty());
}

TEST_F(Dialogs, HeadlessAlertWaitsAndEachAnswerReachesItsOwnHandlerOnDelivery) {
  std::vector<std::string> first, second;
  ui.showDialog("T", "M", {"Yes", "No"}, [&](const std::string& a) { first.push_back(a); });
  ui.showDialog("Again", "", {"Ok"}, [&](const std::string& a) { second.push_back(a); });
  ASSERT_EQ(bridge::pendingDialogs().size(), 2u);
  EXPECT_EQ(bridge::pendingDialogs()[0].kind, "showDialog");
  EXPECT_EQ(bridge::pendingDialogs()[0].strings, (Strings{"T", "M", "Yes", "No"}));

  std::string why;
  EXPECT_FALSE(bridge::answerDialog("Maybe", why)) << "not one of its buttons";
  EXPECT_NE(why.find("no answer 'Maybe'"), std::string::npos) << why;
  ASSERT_TRUE(bridge::answerDialog("No", why)) << why;
  EXPECT_TRUE(first.empty()) << "handed over on the frame loop, not inside answerDialog";
  EXPECT_EQ(bridge::deliverAnswers(), 1);
  EXPECT_EQ(first, Strings{"No"});
  EXPECT_TRUE(log.contains("Button tapped: No"));
  ASSERT_TRUE(bridge::answerDialog("Ok", why)) << why;
  bridge::deliverAnswers();
  EXPECT_EQ(second, Strings{"Ok"});
  EXPECT_EQ(first, Strings{"No"});
  EXPECT_FALSE(bridge::answerDialog("Ok", why));
  EXPECT_EQ(why, "no dialog is waiting for an answer");
}

TEST_F(Dialogs, AnswersFromOtherThreadsWaitForTheFrameLoop) {
  const auto frameThread = std::this_thread::get_id();
  std::vector<std::thread::id> where;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] { bridge::postAnswer([&](const std::string&) { where.push_back(std::this_thread::get_id()); }, std::to_string(i)); });
  for (auto& t : threads) t.join();
  EXPECT_TRUE(where.empty());
  EXPECT_EQ(bridge::deliverAnswers(), 4);
  ASSERT_EQ(where.size(), 4u);
  for (auto id : where) EXPECT_EQ(id, frameThread);
}

TEST_F(Dialogs, WithAWindowDialogsAreMessageBoxesWithTheButtonsInOrder) {
  struct Shown {
    std::string title, message;
    Strings buttons;
  };
  std::vector<Shown> shown;
  std::optional<int> choose = 1;
  bridge::setMessageBox([&](const std::string& t, const std::string& m, const Strings& b) {
    shown.push_back({t, m, b});
    return choose;
  });
  ui.showDialog("T", "M", {"Yes", "No", "Later"}, record());
  ui.showConsentDialog("https://terms", "https://privacy", record());
  choose = std::nullopt;  // closed without a choice: no answer at all
  ui.showDialog("T", "M", {"Yes"}, record());
  bridge::deliverAnswers();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].title, "T");
  EXPECT_EQ(shown[0].buttons, (Strings{"Yes", "No", "Later"}));
  EXPECT_NE(shown[1].message.find("https://privacy"), std::string::npos);
  EXPECT_EQ(heard, (Strings{"No", bridge::DesktopBridge::kDecline}));
  EXPECT_TRUE(bridge::pendingDialogs().empty());
}

TEST_F(Dialogs, MailLeavesAsAMailtoAddressOnlyThroughThePassedGate) {
  std::vector<bool> outcomes{false, true};
  int asked = 0;
  bridge::setGateAsker([&](std::function<void(bool)> h) { h(outcomes[asked++]); });
  ui.SendEmail("Hi there & more", "App?", "help@example.com");
  EXPECT_TRUE(stage::openedUrls().empty()) << "gate not passed";
  ui.SendEmail("Hi there & more", "App?", "help@example.com");
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(stage::openedUrls(), Strings{"mailto:help@example.com?subject=App%3F&body=Hi%20there%20%26%20more"});
  EXPECT_TRUE(log.contains("sendEmail android ui"));
}

TEST_F(Dialogs, ParentalDialogIsAFilledCopyOfTheGateTemplate) {
  loadNow(kScene);
  ASSERT_TRUE(PluginManager::IsReady());
  std::vector<bool> outcomes;
  PluginManager::Instance->ui()->showParentalDialog(3, 4, [&](bool ok) { outcomes.push_back(ok); });
  auto gates = world.findObjectsOfType<pg::ParentalGate>();
  ASSERT_EQ(gates.size(), 1u) << "the template stays inactive, the copy is active";
  pg::ParentalGate* gate = gates.front();
  EXPECT_EQ(gate->answer, "7");
  EXPECT_EQ(gate->question, pg::ParentalGate::QuestionFor(3, 4));
  world.stepFrame();
  EXPECT_EQ(gate->questionText->text, gate->question);
  gate->ButtonPressed("7");
  world.runFrames(70);
  EXPECT_EQ(outcomes, std::vector<bool>{true});
  EXPECT_TRUE(world.findObjectsOfType<pg::ParentalGate>().empty());

  // The mail composer asks this gate by default: closing it keeps the address in the app.
  PluginManager::Instance->ui()->SendEmail("b", "s", "to@example.com");
  auto again = world.findObjectsOfType<pg::ParentalGate>();
  ASSERT_EQ(again.size(), 1u);
  again.front()->Exit();
  world.runFrames(2);
  EXPECT_TRUE(stage::openedUrls().empty());
}

TEST_F(Dialogs, ScriptsCallOperationsAndAnswerDialogs) {
  loadNow(kScene);
  std::string error;
  auto script = rhymes::parseScript(
      "call TorvaPlugin TorvaPlugin.PluginManager ShowAlert Rate us?|It helps|Yes|No\n"
      "wait 0.1\n"
      "answer No\n",
      error);
  ASSERT_TRUE(script) << error;
  EXPECT_EQ(script->commands[0].argument, "Rate us?|It helps|Yes|No");
  rhymes::ScriptRunner runner(*script);
  for (int i = 0; i < 60 && !runner.finished(); ++i) {
    runner.beforeFrame(world);
    world.stepFrame();
  }
  EXPECT_EQ(runner.exitCode(), 0) << log.dump();
  EXPECT_TRUE(log.contains("Alert answered 'No'")) << log.dump();

  struct Bad {
    const char* text;
    const char* why;
  } bad[] = {
      {"answer Yes\n", "no dialog is waiting"},
      {"call Nobody TorvaPlugin.PluginManager ShowAlert x\n", "no active object named 'Nobody'"},
      {"call TorvaPlugin Text ShowAlert x\n", "has no component 'Text'"},
      {"call TorvaPlugin TorvaPlugin.PluginManager Fly\n", "has no operation 'Fly'"},
  };
  for (const Bad& b : bad) {
    log.clear();
    auto s = rhymes::parseScript(b.text, error);
    ASSERT_TRUE(s) << error;
    rhymes::ScriptRunner r(*s);
    r.beforeFrame(world);
    EXPECT_EQ(r.exitCode(), 2) << b.text;
    EXPECT_TRUE(log.contains(b.why)) << b.text << log.dump();
  }
  EXPECT_FALSE(rhymes::parseScript("call TorvaPlugin OnlyTwo\n", error));
}
