// The one way out of the app: the allow-list always, the parental gate first when the build
// setting asks for it, and no second gate on paths that passed their own.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/core/config.h"
#include "engine/platform/url_opener.h"
#include "plugin/Links.h"
#include "plugin/ui/UIManager.h"

namespace links = TorvaPlugin::Links;
using Strings = std::vector<std::string>;

namespace {

struct Links : ::testing::Test {
  void SetUp() override {
    stage::buildConfig().clear();
    stage::setUrlOpener([](const std::string&) { return true; });
    stage::clearOpenedUrls();
    // The asker answers from `answers` in order, or leaves the gate open when they run out.
    links::setGateAsker([this](std::function<void(bool)> h) {
      ++asked;
      if (asked <= static_cast<int>(answers.size())) h(answers[asked - 1]);
    });
  }
  void TearDown() override {
    links::setGateAsker(nullptr);
    stage::setUrlOpener(nullptr);
    stage::clearOpenedUrls();
    stage::buildConfig().clear();
  }
  void setting(const char* value) { stage::buildConfig().set("links.gateEveryExit", value); }

  std::vector<bool> answers;
  int asked = 0;
};

TEST_F(Links, DirectLinkAsksTheGateOnlyWhenTheBuildSaysSo) {
  struct Case {
    const char* setting;  // nullptr: the key is missing
    std::vector<bool> answers;
    int asked;
    Strings opened;
    std::optional<bool> done;
  };
  const std::string url = "https://apps.example.com/store/apps/details?id=x";
  const Case cases[] = {
      {"true", {true}, 1, {url}, true},
      {"true", {false}, 1, {}, false},
      {"true", {}, 1, {}, std::nullopt},  // gate still open: nothing yet
      {nullptr, {false}, 1, {}, false},   // missing key: gated
      {"false", {}, 0, {url}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "(missing)");
    stage::buildConfig().clear();
    if (c.setting) setting(c.setting);
    stage::clearOpenedUrls();
    asked = 0;
    answers = c.answers;
    std::optional<bool> done;
    links::openLink(url, [&](bool opened) { done = opened; });
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(stage::openedUrls(), c.opened);
    EXPECT_EQ(done, c.done);
  }
}

TEST_F(Links, RefusedAddressesNeverBotherTheGate) {
  for (const char* setting : {"true", "false"}) {
    this->setting(setting);
    answers = {true, true, true};
    for (const char* url : {"javascript:alert(1)", "", "file:///etc/passwd", "https://a.example/\nx"}) {
      std::optional<bool> done;
      links::openLink(url, [&](bool opened) { done = opened; });
      EXPECT_EQ(done, false) << setting << " " << url;
    }
  }
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(stage::openedUrls().empty());
}

TEST_F(Links, GatedPathsAreNotAskedTwice) {
  setting("true");
  EXPECT_TRUE(links::openGatedLink("market://details?id=x&ct=SmallIcon-a&mt=8"));
  EXPECT_FALSE(links::openGatedLink("intent://x"));
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(stage::openedUrls(), Strings{"market://details?id=x&ct=SmallIcon-a&mt=8"});
}

TEST_F(Links, TheMailComposerLeavesThroughTheSamePath) {
  TorvaPlugin::UI::UIManager ui;
  setting("false");
  ui.SendEmail("b", "s", "to@example.com");
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(stage::openedUrls(), Strings{"mailto:to@example.com?subject=s&body=b"});
  setting("true");
  answers = {false};
  ui.SendEmail("b", "s", "to@example.com");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(stage::openedUrls().size(), 1u) << "a gate not passed composes nothing";
}

}  // namespace
