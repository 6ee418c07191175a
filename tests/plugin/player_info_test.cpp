// Launch history across launches, stored times that cannot be read, and the player-data form.
#include <gtest/gtest.h>

#include <regex>

#include "../engine/test_components.h"
#include "engine/core/config.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/settings.h"
#include "engine/platform/device.h"
#include "plugin/PlayerInfo.h"

namespace {

struct Launches : ::testing::Test {
  void SetUp() override {
    stage::Paths::setPersistentDataPath(data.path());
    stage::resetSettings();
    stage::buildConfig().set("app.version", "1.0.0");
    stage::resetDevice();
    PlayerInfo::ResetForTest();
  }
  void TearDown() override {
    PlayerInfo::ResetForTest();
    stage::resetSettings();
    stage::buildConfig().clear();
    stage::Paths::reset();
    stage::resetDevice();
  }
  // A new run of the app: the store is read again from its file.
  PlayerInfo* launch(const std::string& version) {
    PlayerInfo::ResetForTest();
    stage::resetSettings();
    stage::buildConfig().set("app.version", version);
    stage::resetDevice();
    return PlayerInfo::GetPlayerInfo();
  }
  stage::SettingsStore& store() { return stage::settings(); }

  stage_test::TempFolder data;
  stage::LogCapture log;
};

}  // namespace

TEST_F(Launches, TheFirstLaunchIsRememberedAndTheLastOneMovesUp) {
  const auto before = PlayerInfo::Clock::now();
  PlayerInfo* first = launch("1.0.0");
  EXPECT_TRUE(std::regex_match(first->userID, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")))
      << first->userID;
  for (const char* key : {"firstLaunchTime", "lastLaunchTime", "currentLaunchTime"}) {
    auto t = PlayerInfo::ParseTime(store().getString(key));
    ASSERT_TRUE(t) << key << " = " << store().getString(key);
    EXPECT_GE(*t, std::chrono::time_point_cast<std::chrono::microseconds>(before)) << key;
  }
  const std::string firstCurrent = store().getString("currentLaunchTime");
  const std::string id = first->userID;
  EXPECT_EQ(store().getString("currentLaunchVersion"), "1.0.0");

  PlayerInfo* second = launch("1.1.0");
  EXPECT_EQ(second->userID, id);
  EXPECT_EQ(store().getString("userID"), id);
  EXPECT_EQ(store().getString("lastLaunchTime"), firstCurrent) << "the previous launch's current time";
  EXPECT_EQ(PlayerInfo::FormatTime(second->firstLaunchTime), store().getString("firstLaunchTime"));
  EXPECT_EQ(store().getString("firstLaunchVersion"), "1.0.0");
  EXPECT_EQ(store().getString("lastLaunchVersion"), "1.0.0");
  EXPECT_EQ(store().getString("currentLaunchVersion"), "1.1.0");
  EXPECT_EQ(second->lastLaunchVersion, "1.0.0") << "the field keeps what the store held before";
  EXPECT_EQ(second->currentLaunchVersion, "1.1.0");
  EXPECT_GE(second->currentLaunchTime, second->firstLaunchTime);
}

TEST_F(Launches, AStoredTimeThatCannotBeReadCountsAsAbsent) {
  store().setString("userID", "kept");
  store().setString("firstLaunchTime", "31.12.2026 23:59:00");  // another culture's form
  store().setString("currentLaunchTime", "1/2/2026 3:04:05 PM");  // the old general form
  ASSERT_TRUE(store().save());
  const auto before = PlayerInfo::Clock::now();
  PlayerInfo* info = launch("1.0.0");
  EXPECT_EQ(info->userID, "kept");
  EXPECT_GE(info->firstLaunchTime, before) << "unreadable: taken as now";
  EXPECT_TRUE(log.contains(stage::LogLevel::Warning, "firstLaunchTime")) << log.dump();
  EXPECT_GE(info->lastLaunchTime, before) << "never stored: taken as now";
  const auto old = PlayerInfo::ParseTime("1/2/2026 3:04:05 PM");
  ASSERT_TRUE(old);
  EXPECT_EQ(PlayerInfo::ParseTime(store().getString("lastLaunchTime")), *old)
      << "the old form was read and moves up in the new form";
  EXPECT_EQ(store().getString("lastLaunchTime").back(), 'Z');
}

TEST(PlayerTimes, RoundTripAndRefusals) {
  const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(PlayerInfo::Clock::now());
  EXPECT_EQ(PlayerInfo::ParseTime(PlayerInfo::FormatTime(now)), now);
  EXPECT_EQ(PlayerInfo::FormatTime(*PlayerInfo::ParseTime("2027-01-01T14:05:03.1234567Z")),
            "2027-01-01T14:05:03.123456Z");
  for (const char* bad : {"", "2027-13-01T00:00:00Z", "2027-02-30T00:00:00Z", "2027-01-01T00:00:00",
                          "2027-01-01 00:00:00Z", "13/1/2027 1:00:00 PM", "1/1/2027 13:00:00 PM", "yesterday"})
    EXPECT_FALSE(PlayerInfo::ParseTime(bad)) << bad;
}

TEST_F(Launches, ThePlayerDataFormHasElevenFieldsInOrder) {
  PlayerInfo* info = launch("2.0.0");
  stage::setScreenSize(1280, 720);
  const PlayerInfo::WebForm form = info->GetPlayerData();
  std::vector<std::string> names;
  for (auto& f : form) names.push_back(f.first);
  EXPECT_EQ(names, (std::vector<std::string>{"userID", "bundleIdentifier", "appVersion", "localization",
                                              "deviceModel", "deviceUniqueIdentifier", "operatingSystem",
                                              "orientation", "screenWidthInPixels", "screenHeightInPixels", "os"}));
  EXPECT_EQ(form[2].second, "2.0.0");
  EXPECT_EQ(form[7].second, "LandscapeLeft");
  EXPECT_EQ(form[8].second, "1280");
  EXPECT_EQ(form[9].second, "720");
  EXPECT_EQ(form[10].second, "android");
}
