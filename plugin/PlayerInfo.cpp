#include "plugin/PlayerInfo.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <random>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/platform/device.h"

namespace {

using namespace std::chrono;

std::string newUuid() {
  std::random_device rd;
  std::uniform_int_distribution<int> hex(0, 15);
  const char* digits = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 32; ++i) {
    int v = hex(rd);
    if (i == 12) v = 4;                 // version 4: random
    if (i == 16) v = 8 | (v & 3);       // the RFC 4122 variant
    if (i == 8 || i == 12 || i == 16 || i == 20) out += '-';
    out += digits[v];
  }
  return out;
}

// Reads a run of digits of the given length (or 1..maxLen when exact is false) at pos.
bool digitsAt(std::string_view s, std::size_t& pos, int minLen, int maxLen, int& out) {
  int n = 0;
  out = 0;
  while (pos < s.size() && n < maxLen && std::isdigit(static_cast<unsigned char>(s[pos]))) {
    out = out * 10 + (s[pos] - '0');
    ++pos;
    ++n;
  }
  return n >= minLen;
}
bool charAt(std::string_view s, std::size_t& pos, char c) {
  if (pos < s.size() && s[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

bool validDate(int y, int mo, int d, int h, int mi, int se) {
  if (y < 1 || mo < 1 || mo > 12 || h > 23 || mi > 59 || se > 60) return false;
  const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  return d >= 1 && ymd.ok();
}

std::optional<PlayerInfo::Time> fromUtc(int y, int mo, int d, int h, int mi, int se, long micros) {
  const sys_days day = year_month_day{year{y}, month{static_cast<unsigned>(mo)}, std::chrono::day{static_cast<unsigned>(d)}};
  auto t = day + hours{h} + minutes{mi} + seconds{se} + microseconds{micros};
  return time_point_cast<PlayerInfo::Clock::duration>(t);
}

}  // namespace

std::unique_ptr<PlayerInfo>& PlayerInfo::instance() {
  static std::unique_ptr<PlayerInfo> one;
  return one;
}

PlayerInfo* PlayerInfo::GetPlayerInfo() {
  auto& one = instance();
  if (!one) one.reset(new PlayerInfo());
  return one.get();
}

void PlayerInfo::ResetForTest() { instance().reset(); }

PlayerInfo::PlayerInfo() {
  stage::SettingsStore& store = stage::settings();
  const stage::DeviceInfo& dev = stage::device();
  const Time now = Clock::now();
  auto storedTime = [&](const char* key) {
    if (!store.hasKey(key)) return now;
    const std::string text = store.getString(key);
    if (auto t = ParseTime(text)) return *t;
    stage::logWarning(std::string("PlayerInfo: the stored ") + key + " '" + text + "' is not a time; taken as absent");
    return now;
  };
  auto storedText = [&](const char* key, const std::string& def) {
    return store.hasKey(key) ? store.getString(key, def) : def;
  };

  bundleIdentifier = dev.appIdentifier;
  userID = storedText(pref_userID, "");
  if (userID.empty()) userID = newUuid();
  firstLaunchTime = storedTime(pref_firstLaunchTime);
  lastLaunchTime = storedTime(pref_lastLaunchTime);
  currentLaunchTime = storedTime(pref_currentLaunchTime);
  firstLaunchVersion = storedText(pref_firstLaunchVersion, dev.appVersion);
  lastLaunchVersion = storedText(pref_lastLaunchVersion, dev.appVersion);
  currentLaunchVersion = storedText(pref_currentLaunchVersion, dev.appVersion);

  store.setString(pref_userID, userID);
  store.setString(pref_firstLaunchTime, FormatTime(firstLaunchTime));
  store.setString(pref_firstLaunchVersion, firstLaunchVersion);
  store.setString(pref_lastLaunchTime, FormatTime(currentLaunchTime));  // the previous launch
  store.setString(pref_lastLaunchVersion, currentLaunchVersion);

  currentLaunchTime = now;
  currentLaunchVersion = dev.appVersion;
  store.setString(pref_currentLaunchTime, FormatTime(currentLaunchTime));
  store.setString(pref_currentLaunchVersion, currentLaunchVersion);
  store.save();
}

PlayerInfo::WebForm PlayerInfo::GetPlayerData() const {
  const stage::DeviceInfo& dev = stage::device();
  std::string orientation = dev.orientation == stage::ScreenOrientation::Portrait ? "Portrait" : "LandscapeLeft";
  return {
      {"userID", userID},
      {"bundleIdentifier", bundleIdentifier},
      {"appVersion", currentLaunchVersion},
      {"localization", dev.systemLanguage.empty() ? "Unknown" : dev.systemLanguage},
      {"deviceModel", dev.deviceModel},
      {"deviceUniqueIdentifier", dev.deviceUniqueIdentifier},
      {"operatingSystem", dev.operatingSystem},
      {"orientation", orientation},
      {"screenWidthInPixels", std::to_string(dev.screenWidth)},
      {"screenHeightInPixels", std::to_string(dev.screenHeight)},
      {"os", "android"},
  };
}

std::string PlayerInfo::FormatTime(Time t) {
  const auto micros = time_point_cast<microseconds>(t);
  const sys_days day = floor<days>(micros);
  const year_month_day ymd{day};
  const hh_mm_ss hms{micros - day};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%06ldZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), static_cast<int>(hms.hours().count()),
                static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count()),
                static_cast<long>(hms.subseconds().count()));
  return buf;
}

std::optional<PlayerInfo::Time> PlayerInfo::ParseTime(std::string_view s) {
  std::size_t pos = 0;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
  // Round-trip form: yyyy-MM-ddTHH:mm:ss[.f{1,7}]Z
  if (digitsAt(s, pos, 4, 4, y) && charAt(s, pos, '-')) {
    if (!(digitsAt(s, pos, 2, 2, mo) && charAt(s, pos, '-') && digitsAt(s, pos, 2, 2, d) && charAt(s, pos, 'T') &&
          digitsAt(s, pos, 2, 2, h) && charAt(s, pos, ':') && digitsAt(s, pos, 2, 2, mi) && charAt(s, pos, ':') &&
          digitsAt(s, pos, 2, 2, se)))
      return std::nullopt;
    long micros = 0;
    if (charAt(s, pos, '.')) {
      int n = 0;
      long frac = 0;
      while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos])) && n < 9) {
        frac = frac * 10 + (s[pos++] - '0');
        ++n;
      }
      if (n == 0) return std::nullopt;
      for (; n < 6; ++n) frac *= 10;
      for (; n > 6; --n) frac /= 10;
      micros = frac;
    }
    if (!charAt(s, pos, 'Z') || pos != s.size() || !validDate(y, mo, d, h, mi, se)) return std::nullopt;
    return fromUtc(y, mo, d, h, mi, se, micros);
  }
  // The older general form, local time: M/d/yyyy h:mm:ss AM|PM
  pos = 0;
  if (!(digitsAt(s, pos, 1, 2, mo) && charAt(s, pos, '/') && digitsAt(s, pos, 1, 2, d) && charAt(s, pos, '/') &&
        digitsAt(s, pos, 4, 4, y) && charAt(s, pos, ' ') && digitsAt(s, pos, 1, 2, h) && charAt(s, pos, ':') &&
        digitsAt(s, pos, 2, 2, mi) && charAt(s, pos, ':') && digitsAt(s, pos, 2, 2, se) && charAt(s, pos, ' ')))
    return std::nullopt;
  const std::string_view ampm = s.substr(pos);
  if ((ampm != "AM" && ampm != "PM") || h < 1 || h > 12) return std::nullopt;
  h = (h % 12) + (ampm == "PM" ? 12 : 0);
  if (!validDate(y, mo, d, h, mi, se)) return std::nullopt;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = se;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return Clock::from_time_t(t);
}
