// The rate-us question, the star rating and the feedback form, copied from the home screen's
// templates as the dialog service makes them; feedback posted to the real content server on
// loopback, and kept in the outbox (in a temporary data folder) when the post fails.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/audio_system.h"
#include "engine/core/assets.h"
#include "engine/core/config.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "engine/headless/headless_world.h"
#include "engine/net/web_request.h"
#include "engine/platform/device.h"
#include "engine/platform/url_opener.h"
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "plugin/Links.h"
#include "plugin/PlayerInfo.h"
#include "plugin/PluginManager.h"
#include "plugin/register.h"
#include "plugin/ui/Feedback.h"
#include "plugin/ui/RateUs.h"
#include "plugin/ui/RateUsDialog.h"
#include "plugin/ui/UIManager.h"
#include "promo/register.h"
#include "rhyme/register.h"
#include "server/content_server.h"
#include "shell/backgroundMusic.h"
#include "shell/register.h"
#include "tests/engine/test_components.h"

using TorvaPlugin::PluginManager;
using TorvaPlugin::UI::Feedback::Feedback;
using TorvaPlugin::UI::Feedback::FeedbackOutbox;
using TorvaPlugin::UI::Feedback::RateUs;
using TorvaPlugin::UI::RateUs::RateUsDialog;
namespace fs = std::filesystem;

namespace {

struct RateUsDialogs : ::testing::Test {
  void SetUp() override {
    stage::Paths::reset();
    stage::Assets::clear();
    stage::registerEngineTypes();
    rhymes::registerRhymeTypes();
    rhymes::registerShellTypes();
    rhymes::registerPluginTypes();
    rhymes::registerPromoTypes();
    stage::Paths::setPersistentDataPath(data.path());
    stage::buildConfig().loadFile(stage::Paths::streamingAssetsDir() / "config.json");
    stage::resetDevice();
    stage::setSystemLanguage("English");
    stage::resetSettings();
    PlayerInfo::ResetForTest();
    stage::setUrlOpener([this](const std::string&) { return openerWorks; });
    stage::clearOpenedUrls();
    std::string error;
    fs::create_directories(site.path() / "content");
    ASSERT_TRUE(server.start(site.path() / "content", site.path() / "feedback.db", "127.0.0.1", 0, error)) << error;
    startApp();
  }
  void TearDown() override {
    world.reset();
    server.stop();
    rhymes::backgroundMusic::instance.reset();
    stage::setUrlOpener(nullptr);
    TorvaPlugin::Links::setGateAsker(nullptr);
    PlayerInfo::ResetForTest();
    stage::resetSettings();
    stage::buildConfig().clear();
    stage::resetDevice();
    stage::Assets::clear();
    stage::Paths::reset();
  }
  // A run of the app: a new world on the home screen, whose root sends what the outbox keeps.
  void startApp() {
    world.reset();
    world = std::make_unique<stage::HeadlessWorld>();
    stage::installAudio(*world);
    ASSERT_TRUE(world->loadBuildList(stage::Paths::streamingAssetsDir() / "scenes" / "build.json"));
    world->setScreenSize({1920, 1080});
    stage::setScreenSize(1920, 1080);
    world->loadSceneNow(0);
    world->runFrames(2);
    ASSERT_TRUE(PluginManager::IsReady());
  }
  TorvaPlugin::UI::UIManager& ui() { return *PluginManager::Instance->ui(); }
  void useServer(const std::string& base) { stage::buildConfig().set("feedback.server", base); }
  std::string liveServer() const { return "http://127.0.0.1:" + std::to_string(server.port()); }
  // Frames in real time until pred holds (the server answers on its own threads).
  bool runUntil(const std::function<bool()>& pred) {
    for (int i = 0; i < 3000; ++i) {
      if (pred()) return true;
      world->stepFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pred();
  }
  std::vector<rhymes_content::Feedback> stored() {
    rhymes_content::FeedbackStore store;
    std::string error;
    EXPECT_TRUE(store.open(site.path() / "feedback.db", error)) << error;
    return store.list(error);
  }
  template <class T>
  T* shown() {
    T* c = nullptr;
    for (T* t : world->findObjectsOfType<T>()) c = t;
    return c;
  }
  Feedback* openForm(const std::string& typed) {
    ui().ShowFeedbackDialog();
    world->stepFrame();
    Feedback* form = shown<Feedback>();
    EXPECT_NE(form, nullptr);
    if (form) form->feedback->setText(typed);
    return form;
  }

  stage_test::TempFolder data;  // the app's persistent data folder
  stage_test::TempFolder site;  // the content server's folder and database
  stage::LogCapture log;
  rhymes_content::ContentServer server;
  std::unique_ptr<stage::HeadlessWorld> world;
  bool openerWorks = true;
};

stage::Text* textIn(stage::Component* c) { return c->gameObject()->getComponentInChildren<stage::Text>(true); }

}  // namespace

TEST(EaseOutElastic, StartsAtStartOvershootsAndEndsExactlyAtEnd) {
  EXPECT_EQ(RateUsDialog::EaseOutElastic(0.5f, 1, 0), 0.5f);
  EXPECT_EQ(RateUsDialog::EaseOutElastic(0.5f, 1, 1), 1.0f);
  EXPECT_EQ(RateUsDialog::EaseOutElastic(2, -2, 1), -2.0f);
  // d 2^(-10 v) sin((v - 0.075) 2 pi / 0.3) + d + start, at a point where the sine is 1.
  EXPECT_NEAR(RateUsDialog::EaseOutElastic(0.5f, 1, 0.15f), 0.5f * std::pow(2.0f, -1.5f) + 1, 1e-5);
  float highest = 0;
  for (int i = 1; i < 50; ++i) highest = std::max(highest, RateUsDialog::EaseOutElastic(0.5f, 1, i * 0.02f));
  EXPECT_GT(highest, 1.1f) << "the box overshoots its full size";
}

TEST_F(RateUsDialogs, TheRateUsQuestionPopsInAndReportsItsChoiceOnce) {
  struct Case {
    const char* button;
    bool choice;
  } cases[] = {{"RateNowButton", true}, {"LaterButton", false}};
  for (const Case& c : cases) {
    std::vector<bool> heard;
    ui().ShowRateUsDialog([&](bool b) { heard.push_back(b); }, true);
    RateUsDialog* dialog = shown<RateUsDialog>();
    ASSERT_NE(dialog, nullptr);
    stage::SceneObject* box = dialog->rateUsDialog.get();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->transform().localScale().x, 0.5f) << "the first step runs at once, at half size";
    EXPECT_EQ(dialog->object().child("Card/RateNowButton/Label")->getComponent<stage::Text>()->text, "Ok");
    EXPECT_EQ(dialog->object().child("Card/LaterButton/Label")->getComponent<stage::Text>()->text, "Later");
    std::vector<float> scales;
    for (int f = 0; f < 60; ++f) {
      world->stepFrame();
      scales.push_back(box->transform().localScale().x);
    }
    EXPECT_GT(*std::max_element(scales.begin(), scales.end()), 1.0f);
    // Steps of 0.02: full size once progress reaches 1, after 50 frames (51 with rounding), then still.
    const auto full = std::find(scales.begin(), scales.end(), 1.0f) - scales.begin();
    EXPECT_TRUE(full == 49 || full == 50) << full;
    for (auto i = full; i < static_cast<long>(scales.size()); ++i) EXPECT_EQ(scales[i], 1.0f) << i;

    auto* chosen = dialog->object().child("Card/" + std::string(c.button))->getComponent<stage::Button>();
    auto* other = dialog->object().child("Card/RateNowButton")->getComponent<stage::Button>();
    chosen->click();
    other->click();  // in the same frame: the first choice counts
    world->stepFrame();
    EXPECT_EQ(heard, std::vector<bool>{c.choice}) << c.button;
    EXPECT_EQ(shown<RateUsDialog>(), nullptr) << "the dialog is gone";
    EXPECT_TRUE(stage::openedUrls().empty()) << "acting on the choice is the handler's business";
  }
}

TEST_F(RateUsDialogs, StarsFillUpToTheTappedOneAndTheButtonsColourOnlyOnTheFirstTap) {
  ui().ShowRateUsWithFeedback([](bool) {});
  world->stepFrame();
  RateUs* r = shown<RateUs>();
  ASSERT_NE(r, nullptr);
  auto star = [&](int i) {
    return r->object().child("Card/Star" + std::to_string(i + 1))->getComponent<stage::Image>()->sprite.path;
  };
  auto* feedback = r->object().child("Card/FeedbackButton")->getComponent<stage::Button>();
  auto* submit = r->object().child("Card/SubmitButton")->getComponent<stage::Button>();
  EXPECT_EQ(r->object().child("Card/Title")->getComponent<stage::Text>()->text, "Enjoying Nursery Rhymes?");
  EXPECT_EQ(textIn(feedback)->text, "FEEDBACK");
  EXPECT_EQ(textIn(submit)->text, "OK");
  EXPECT_FALSE(feedback->interactable);
  EXPECT_FALSE(submit->interactable) << "disabled until a star is tapped";

  for (int outside : {5, -1}) r->Star(outside);
  EXPECT_FALSE(submit->interactable) << "a star that is not there enables nothing";
  EXPECT_EQ(r->starsGiven(), 0);

  r->Star(2);
  std::vector<std::string> sprites;
  for (int i = 0; i < 5; ++i) sprites.push_back(star(i));
  const std::string rated = "Sprites/Shell/star_rated.png", hollow = "Sprites/Shell/star_hollow.png";
  EXPECT_EQ(sprites, (std::vector<std::string>{rated, rated, rated, hollow, hollow}));
  EXPECT_EQ(r->starsGiven(), 3);
  EXPECT_TRUE(feedback->interactable);
  EXPECT_TRUE(submit->interactable);
  EXPECT_EQ(textIn(feedback)->color, RateUs::enabledColor);
  EXPECT_EQ(textIn(submit)->color, RateUs::enabledColor);

  // Later taps leave the buttons' colour alone.
  textIn(feedback)->color = stage::Color{1, 0, 0, 1};
  r->object().child("Card/Star1")->getComponent<stage::Button>()->click();
  EXPECT_EQ(r->starsGiven(), 1);
  EXPECT_EQ(star(0), rated);
  for (int i = 1; i < 5; ++i) EXPECT_EQ(star(i), hollow) << i;
  EXPECT_EQ(textIn(feedback)->color, (stage::Color{1, 0, 0, 1}));
}

TEST_F(RateUsDialogs, SubmitOpensTheStorePageFromFourStarsAndReportsWhetherItDid) {
  // The build's parental gate before the store page, answered here at once.
  std::optional<bool> gate;
  int asked = 0;
  TorvaPlugin::Links::setGateAsker([&](std::function<void(bool)> handler) {
    ++asked;
    handler(gate.value_or(false));
  });
  struct Case {
    int stars;  // 0: none tapped
    std::optional<bool> gatePasses;  // nullopt: the gate is not asked
    bool openerWorks;
    bool opened, heard;
  } cases[] = {{0, {}, true, false, false},   {1, {}, true, false, false},   {3, {}, true, false, false},
               {4, true, true, true, true},   {5, true, true, true, true},   {5, true, false, true, false},
               {5, false, true, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stars);
    openerWorks = c.openerWorks;
    gate = c.gatePasses;
    asked = 0;
    stage::clearOpenedUrls();
    log.clear();
    std::vector<bool> heard;
    ui().ShowRateUsWithFeedback([&](bool b) { heard.push_back(b); });
    world->stepFrame();
    RateUs* r = shown<RateUs>();
    ASSERT_NE(r, nullptr);
    if (c.stars > 0) r->Star(c.stars - 1);
    r->object().child("Card/SubmitButton")->getComponent<stage::Button>()->click();
    world->stepFrame();
    EXPECT_TRUE(log.contains("submit called starsGiven = " + std::to_string(c.stars))) << log.dump();
    EXPECT_EQ(asked, c.gatePasses ? 1 : 0);
    EXPECT_EQ(heard, std::vector<bool>{c.heard});
    EXPECT_EQ(stage::openedUrls(),
              c.opened ? std::vector<std::string>{"market://details?id=org.rhymes.nursery"} : std::vector<std::string>{});
    EXPECT_EQ(shown<RateUs>(), nullptr);
  }
  TorvaPlugin::Links::setGateAsker(nullptr);
}

TEST_F(RateUsDialogs, TheBackgroundClosesTheStarsWithoutAReportAndFeedbackOpensTheForm) {
  int reports = 0;
  ui().ShowRateUsWithFeedback([&](bool) { ++reports; });
  world->stepFrame();
  shown<RateUs>()->Star(4);
  world->tap({12, 12});  // the dimmed background, outside the card
  world->runFrames(2);
  EXPECT_EQ(shown<RateUs>(), nullptr);
  EXPECT_EQ(reports, 0);
  EXPECT_TRUE(log.contains("background called"));
  EXPECT_TRUE(stage::openedUrls().empty());

  std::vector<bool> heard;
  for (auto reach : {stage::NetworkReachability::NotReachable, stage::NetworkReachability::ViaLocalAreaNetwork}) {
    stage::setInternetReachability(reach);
    ui().ShowRateUsWithFeedback([&](bool b) { heard.push_back(b); });
    world->stepFrame();
    shown<RateUs>()->Star(0);
    shown<RateUs>()->Feedback();
    world->stepFrame();
    EXPECT_EQ(shown<Feedback>() != nullptr, reach != stage::NetworkReachability::NotReachable)
        << "the form only with a connection";
  }
  EXPECT_EQ(heard, (std::vector<bool>{false, false}));
  EXPECT_TRUE(log.contains("feedback called"));
}

TEST(FeedbackMessage, TheTypedTextThenTheDeviceReportLineByLine) {
  stage::DeviceInfo d;
  d.displayName = "Nursery Rhymes";
  d.deviceModel = "Tablet 7";
  d.deviceType = stage::DeviceType::Handheld;
  d.operatingSystem = "Linux 6.1.0 x86_64";
  d.systemMemoryMB = 3891;
  d.processorType = "ARM Cortex";
  d.graphicsDeviceName = "software";
  d.graphicsMemorySize = 512;
  EXPECT_EQ(TorvaPlugin::UI::Feedback::FeedbackMessage("Lovely!", d),
            "Lovely!\n\n\nApp Name - Nursery Rhymes\nDevice Model - Tablet 7\nDevice Type - Handheld\n"
            "Operating System - Linux 6.1.0 x86_64\nSystem Memory Size - 3891 MB\nProcessor Type - ARM Cortex\n"
            "Graphics Device Name - software\nGraphics Memory Size - 512 MB");
}

TEST_F(RateUsDialogs, FeedbackReachesTheServersDatabaseAsMessageAndMail) {
  useServer(liveServer() + "/");
  Feedback* form = openForm("");
  ASSERT_NE(form, nullptr);
  form->Send();
  world->runFrames(3);
  EXPECT_TRUE(form->send->interactable) << "an empty field sends nothing";
  EXPECT_EQ(shown<Feedback>(), form);
  EXPECT_TRUE(FeedbackOutbox::pending().empty());

  form->feedback->setText("We love the spider song");
  form->Send();
  EXPECT_FALSE(form->send->interactable);
  form->Send();  // a second press while it runs
  ASSERT_TRUE(runUntil([&] { return shown<Feedback>() == nullptr; })) << "closes once the post completed";
  // A form closed while its post runs: the post still goes.
  Feedback* early = openForm("Please add more rhymes");
  early->Send();
  early->Close();
  ASSERT_TRUE(runUntil([&] { return stored().size() == 2 && FeedbackOutbox::pending().empty(); })) << log.dump();

  const auto posts = stored();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].path, TorvaPlugin::UI::Feedback::kFeedbackPath);
  ASSERT_EQ(posts[0].fields.size(), 2u);
  EXPECT_EQ(posts[0].fields[0].first, "message");
  EXPECT_EQ(posts[0].fields[0].second, TorvaPlugin::UI::Feedback::FeedbackMessage("We love the spider song", stage::device()));
  EXPECT_EQ(posts[0].fields[1], (std::pair<std::string, std::string>{"mail", "support@example.com"}));
  EXPECT_TRUE(posts[1].fields[0].second.starts_with("Please add more rhymes\n\n\nApp Name - Nursery Rhymes\n"));
  EXPECT_TRUE(log.contains("Feedback: sent to " + liveServer() + "/vell/pp_feedback.php"));
}

TEST_F(RateUsDialogs, AFailedPostIsKeptAndSentOnceAtTheNextStart) {
  useServer("http://127.0.0.1:1");  // nothing listens there
  openForm("The rain song is too loud")->Send();
  ASSERT_TRUE(runUntil([&] { return shown<Feedback>() == nullptr; })) << "the form closes all the same";
  ASSERT_EQ(FeedbackOutbox::pending().size(), 1u);
  EXPECT_TRUE(log.contains(stage::LogLevel::Warning, "the message waits in the outbox")) << log.dump();
  // A message whose server setting is unusable is kept too.
  useServer("ftp://127.0.0.1");
  openForm("Second thought")->Send();
  world->stepFrame();
  EXPECT_EQ(FeedbackOutbox::pending().size(), 2u);
  // A file that is not a message is set aside at the next start, not sent and not deleted.
  std::ofstream(FeedbackOutbox::folder() / "feedback-000000000000001-000001.json") << "{ broken";
  EXPECT_TRUE(stored().empty());

  useServer(liveServer());
  startApp();
  ASSERT_TRUE(runUntil([&] { return stored().size() == 2 && FeedbackOutbox::pending().empty(); })) << log.dump();
  EXPECT_TRUE(fs::exists(FeedbackOutbox::folder() / "feedback-000000000000001-000001.json.unreadable"));
  const auto posts = stored();
  EXPECT_TRUE(posts[0].fields[0].second.starts_with("The rain song is too loud\n\n\n")) << "oldest first";
  EXPECT_TRUE(posts[1].fields[0].second.starts_with("Second thought\n\n\n"));

  startApp();  // sent messages are never sent again
  world->runFrames(30);
  EXPECT_EQ(stored().size(), 2u);
}
