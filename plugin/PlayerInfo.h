#pragma once
// Launch history (first, previous and current launch, kept in the settings store) and a form
// of player and device data. Nothing in the app sends the form.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class PlayerInfo {
 public:
  using Clock = std::chrono::system_clock;
  using Time = Clock::time_point;
  // Named text fields, in order, as a form POST sends them.
  using WebForm = std::vector<std::pair<std::string, std::string>>;

  static constexpr const char* pref_userID = "userID";
  static constexpr const char* pref_firstLaunchTime = "firstLaunchTime";
  static constexpr const char* pref_lastLaunchTime = "lastLaunchTime";
  static constexpr const char* pref_currentLaunchTime = "currentLaunchTime";
  static constexpr const char* pref_firstLaunchVersion = "firstLaunchVersion";
  static constexpr const char* pref_lastLaunchVersion = "lastLaunchVersion";
  static constexpr const char* pref_currentLaunchVersion = "currentLaunchVersion";

  std::string bundleIdentifier;
  std::string userID;
  Time firstLaunchTime, lastLaunchTime, currentLaunchTime;
  std::string firstLaunchVersion, lastLaunchVersion, currentLaunchVersion;

  // The run's player information, created (reading and writing the launch keys) on first call.
  static PlayerInfo* GetPlayerInfo();
  // Forgets the run's instance, so the next GetPlayerInfo() is a new launch (tests).
  static void ResetForTest();

  // userID, bundleIdentifier, appVersion, localization, deviceModel, deviceUniqueIdentifier,
  // operatingSystem, orientation, screenWidthInPixels, screenHeightInPixels, os.
  WebForm GetPlayerData() const;

  // A time as written to the store: UTC, culture-independent, round-trip exact to the
  // microsecond ("2027-01-01T14:05:03.123456Z").
  static std::string FormatTime(Time t);
  // Reads FormatTime's form, and the older general form "M/d/yyyy h:mm:ss AM" (local time);
  // nullopt for anything else.
  static std::optional<Time> ParseTime(std::string_view text);

 private:
  PlayerInfo();
  static std::unique_ptr<PlayerInfo>& instance();
};
