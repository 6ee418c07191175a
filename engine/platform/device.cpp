#include "engine/platform/device.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>
#include <thread>

#include "engine/core/config.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"

namespace stage {
namespace {

struct LanguageEntry {
  const char* code;
  const char* name;
};

// ISO 639-1 codes (and a few old or grouped ones) to English names.
constexpr std::array<LanguageEntry, 47> kLanguages{{
    {"af", "Afrikaans"},  {"ar", "Arabic"},     {"eu", "Basque"},     {"be", "Belarusian"},
    {"bg", "Bulgarian"},  {"ca", "Catalan"},    {"zh", "Chinese"},    {"cs", "Czech"},
    {"da", "Danish"},     {"nl", "Dutch"},      {"en", "English"},    {"et", "Estonian"},
    {"fo", "Faroese"},    {"fi", "Finnish"},    {"fr", "French"},     {"de", "German"},
    {"el", "Greek"},      {"he", "Hebrew"},     {"iw", "Hebrew"},     {"hu", "Hungarian"},
    {"is", "Icelandic"},  {"id", "Indonesian"}, {"in", "Indonesian"}, {"it", "Italian"},
    {"ja", "Japanese"},   {"ko", "Korean"},     {"lv", "Latvian"},    {"lt", "Lithuanian"},
    {"nb", "Norwegian"},  {"nn", "Norwegian"},  {"no", "Norwegian"},  {"pl", "Polish"},
    {"pt", "Portuguese"}, {"ro", "Romanian"},   {"ru", "Russian"},    {"sr", "SerboCroatian"},
    {"hr", "SerboCroatian"}, {"bs", "SerboCroatian"}, {"sk", "Slovak"}, {"sl", "Slovenian"},
    {"es", "Spanish"},    {"sv", "Swedish"},    {"th", "Thai"},       {"tr", "Turkish"},
    {"uk", "Ukrainian"},  {"vi", "Vietnamese"}, {"hi", "Hindi"},
}};
// Names that no plain code gives.
constexpr std::array<const char*, 3> kExtraNames{"ChineseSimplified", "ChineseTraditional", "Unknown"};

std::string lowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string trim(std::string s) {
  auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!s.empty() && space(static_cast<unsigned char>(s.back()))) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && space(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(i);
}

std::optional<std::string> readFirstLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::string line;
  std::getline(in, line);
  return trim(line);
}

// "fr_FR.UTF-8@euro" -> "French"; nullopt if the text is no locale of a known language.
std::optional<std::string> languageFromLocale(std::string_view locale) {
  std::string s(locale);
  if (auto at = s.find('@'); at != std::string::npos) s.resize(at);
  if (auto dot = s.find('.'); dot != std::string::npos) s.resize(dot);
  if (s.empty() || s == "C" || s == "POSIX") return std::nullopt;
  std::string lang = s, rest;
  if (auto sep = s.find_first_of("_-"); sep != std::string::npos) {
    lang = s.substr(0, sep);
    rest = lowerCase(s.substr(sep + 1));
  }
  lang = lowerCase(lang);
  if (lang.size() < 2 || lang.size() > 3) return std::nullopt;
  if (lang == "zh") {
    // Script or region: zh-Hant, zh_TW, zh_HK, zh_MO are traditional; zh-Hans, zh_CN, zh_SG simplified.
    if (rest.starts_with("hant") || rest == "tw" || rest == "hk" || rest == "mo") return "ChineseTraditional";
    if (rest.starts_with("hans") || rest == "cn" || rest == "sg") return "ChineseSimplified";
    return "Chinese";
  }
  for (const auto& e : kLanguages)
    if (lang == e.code) return std::string(e.name);
  return std::nullopt;
}

std::optional<std::string> languageFromName(std::string_view name) {
  const std::string wanted = lowerCase(name);
  for (const auto& e : kLanguages)
    if (wanted == lowerCase(e.name)) return std::string(e.name);
  for (const char* n : kExtraNames)
    if (wanted == lowerCase(n)) return std::string(n);
  return std::nullopt;
}

std::optional<std::string> knownLanguage(std::string_view codeOrName) {
  if (auto n = languageFromName(codeOrName)) return n;
  return languageFromLocale(codeOrName);
}

std::string operatingSystemText() {
  utsname u{};
  if (uname(&u) != 0) return "unknown";
  return std::string(u.sysname) + " " + u.release + " " + u.machine;
}

int systemMemoryMB() {
  std::ifstream in("/proc/meminfo");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("MemTotal:")) continue;
    long long kb = std::atoll(line.c_str() + 9);
    return static_cast<int>(kb / 1024);
  }
  return 0;
}

std::string processorType() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  // x86 says "model name"; some ARM kernels only say "Hardware" or "Processor".
  std::string fallback;
  while (std::getline(in, line)) {
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = trim(line.substr(0, colon));
    const std::string value = trim(line.substr(colon + 1));
    if (value.empty()) continue;
    if (key == "model name") return value;
    if (fallback.empty() && (key == "Hardware" || key == "Processor")) fallback = value;
  }
  return fallback.empty() ? "unknown" : fallback;
}

int processorCount() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  if (n > 0) return static_cast<int>(n);
  unsigned h = std::thread::hardware_concurrency();
  return h > 0 ? static_cast<int>(h) : 1;
}

bool isDeviceId(const std::string& s) {
  if (s.size() != 32) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string newDeviceId() {
  // Not the game's seedable generator: a seeded run must not make two devices share an id.
  std::uint64_t parts[2] = {0, 0};
  try {
    std::random_device rd;
    for (auto& p : parts) p = (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
  } catch (const std::exception&) {
    std::seed_seq seq{static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()),
                      static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()),
                      static_cast<std::uint64_t>(getpid())};
    std::mt19937_64 gen(seq);
    for (auto& p : parts) p = gen();
  }
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(parts[0]),
                static_cast<unsigned long long>(parts[1]));
  return text;
}

// Reads the id kept in the data folder, or makes and keeps a new one.
std::string loadDeviceId() {
  namespace fs = std::filesystem;
  const fs::path file = Paths::persistentDataPath() / "device-id";
  std::error_code ec;
  const bool exists = fs::exists(file, ec);
  if (exists) {
    if (auto text = readFirstLine(file)) {
      std::string id = lowerCase(*text);
      if (isDeviceId(id)) return id;
    }
    logWarning("Device id file '" + file.string() + "' is corrupt; made a new id");
  }
  const std::string id = newDeviceId();
  // Written beside and renamed over, so a crash never leaves half an id.
  const fs::path tmp = file.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << id << '\n';
    out.flush();
    if (!out) {
      logError("Cannot write the device id file '" + tmp.string() + "'; the id lasts this run only");
      fs::remove(tmp, ec);
      return id;
    }
  }
  fs::rename(tmp, file, ec);
  if (ec) {
    logError("Cannot write the device id file '" + file.string() + "': " + ec.message() +
             "; the id lasts this run only");
    fs::remove(tmp, ec);
  }
  return id;
}

RuntimePlatform configuredPlatform() {
  const BuildConfig& config = buildConfig();
  if (!config.has("app.platform")) return RuntimePlatform::Android;
  const std::string text = config.getString("app.platform");
  if (auto p = parsePlatform(text)) return *p;
  logWarning("Config: 'app.platform' is '" + text + "', not android, ios or other; using android");
  return RuntimePlatform::Android;
}

DeviceInfo gather() {
  DeviceInfo d;
  d.platform = configuredPlatform();
  const auto model = readFirstLine("/sys/devices/virtual/dmi/id/product_name");
  d.deviceModel = model && !model->empty() ? *model : "Desktop";
  // A run that plays another device (screenshots of a tablet layout): --set device.model=...
  if (buildConfig().has("device.model")) d.deviceModel = buildConfig().getString("device.model");
  d.systemLanguage = systemLanguageFromEnvironment();
  d.deviceUniqueIdentifier = loadDeviceId();
  d.operatingSystem = operatingSystemText();
  const BuildConfig& config = buildConfig();
  d.appIdentifier = config.getString("app.id");
  d.appVersion = config.getString("app.version");
  d.displayName = config.getString("app.displayName");
  d.isDevelopmentBuild = config.getBool("app.development", false);
  d.systemMemoryMB = systemMemoryMB();
  d.processorType = processorType();
  d.processorCount = processorCount();
  return d;
}

std::optional<DeviceInfo>& current() {
  static std::optional<DeviceInfo> info;
  return info;
}

DeviceInfo& mutableDevice() {
  auto& info = current();
  if (!info) info = gather();
  return *info;
}

}  // namespace

const DeviceInfo& device() { return mutableDevice(); }

void resetDevice() { current() = gather(); }

void setPlatform(RuntimePlatform platform) { mutableDevice().platform = platform; }

bool setSystemLanguage(std::string_view codeOrName) {
  auto name = knownLanguage(codeOrName);
  if (!name) {
    logWarning("Unknown language '" + std::string(codeOrName) + "'; the system language stays " +
               mutableDevice().systemLanguage);
    return false;
  }
  mutableDevice().systemLanguage = *name;
  return true;
}

void setScreenSize(int width, int height) {
  DeviceInfo& d = mutableDevice();
  d.screenWidth = width;
  d.screenHeight = height;
  d.orientation = width >= height ? ScreenOrientation::Landscape : ScreenOrientation::Portrait;
}

void setGraphicsDeviceName(std::string name) { mutableDevice().graphicsDeviceName = std::move(name); }

void setGraphicsMemorySize(int megabytes) { mutableDevice().graphicsMemorySize = megabytes; }

void setInternetReachability(NetworkReachability reachability) {
  mutableDevice().internetReachability = reachability;
}

std::optional<RuntimePlatform> parsePlatform(std::string_view text) {
  const std::string t = lowerCase(text);
  if (t == "android") return RuntimePlatform::Android;
  if (t == "ios") return RuntimePlatform::IPhonePlayer;
  if (t == "other") return RuntimePlatform::Other;
  return std::nullopt;
}

const char* platformName(RuntimePlatform platform) {
  switch (platform) {
    case RuntimePlatform::Android: return "Android";
    case RuntimePlatform::IPhonePlayer: return "IPhonePlayer";
    case RuntimePlatform::Other: return "Other";
  }
  return "Other";
}

const char* reachabilityName(NetworkReachability reachability) {
  switch (reachability) {
    case NetworkReachability::NotReachable: return "NotReachable";
    case NetworkReachability::ViaCarrierDataNetwork: return "ViaCarrierDataNetwork";
    case NetworkReachability::ViaLocalAreaNetwork: return "ViaLocalAreaNetwork";
  }
  return "NotReachable";
}

const char* deviceTypeName(DeviceType type) {
  switch (type) {
    case DeviceType::Handheld: return "Handheld";
    case DeviceType::Console: return "Console";
    case DeviceType::Desktop: return "Desktop";
    case DeviceType::Unknown: return "Unknown";
  }
  return "Unknown";
}

std::string languageName(std::string_view codeOrName) { return knownLanguage(codeOrName).value_or("Unknown"); }

std::string systemLanguageFromEnvironment() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (!v || !*v) continue;
    if (auto name = languageFromLocale(v)) return *name;
  }
  return "Unknown";
}

}  // namespace stage
