#pragma once
// Facts about the device, the system and the app build, as components read them.
#include <optional>
#include <string>
#include <string_view>

namespace stage {

enum class RuntimePlatform { Android, IPhonePlayer, Other };
enum class NetworkReachability { NotReachable, ViaCarrierDataNetwork, ViaLocalAreaNetwork };
enum class ScreenOrientation { Portrait, Landscape };
enum class DeviceType { Unknown, Handheld, Console, Desktop };

struct DeviceInfo {
  RuntimePlatform platform = RuntimePlatform::Android;
  std::string deviceModel;             // the machine's product name, or "Desktop"
  std::string systemLanguage;          // an English name: "English", "French", ... or "Unknown"
  std::string deviceUniqueIdentifier;  // 32 lowercase hex digits, kept in the data folder
  std::string operatingSystem;         // "Linux 6.1.0 x86_64"
  int screenWidth = 1920;
  int screenHeight = 1080;
  ScreenOrientation orientation = ScreenOrientation::Landscape;  // Landscape when width >= height
  std::string appIdentifier;  // build settings app.id, app.version, app.displayName
  std::string appVersion;
  std::string displayName;
  bool isDevelopmentBuild = false;  // build setting app.development
  int systemMemoryMB = 0;
  std::string processorType;  // "unknown" when the system does not say
  int processorCount = 1;
  std::string graphicsDeviceName = "unknown";
  int graphicsMemorySize = 0;  // MB; 0 while the renderer does not say
  DeviceType deviceType = DeviceType::Desktop;  // this build runs on desktops
  NetworkReachability internetReachability = NetworkReachability::ViaLocalAreaNetwork;
};

// The facts, gathered on first use from the system, the build config and the data folder.
// Main thread only; the reference stays valid for the whole run.
const DeviceInfo& device();

// Gathers every fact again and drops the values the setters gave. Call after the build config
// and the data folder are set (the runner does; tests do between cases).
void resetDevice();

// ---- setters for the command line, the runner, the renderer and tests ----
void setPlatform(RuntimePlatform platform);
// Accepts a language code or locale ("fr", "fr_FR.UTF-8", "zh-TW") or an English name ("French");
// false, with a log line, and no change when it names no known language.
bool setSystemLanguage(std::string_view codeOrName);
// The screen in pixels; also sets the orientation.
void setScreenSize(int width, int height);
void setGraphicsDeviceName(std::string name);
void setGraphicsMemorySize(int megabytes);
void setInternetReachability(NetworkReachability reachability);

// ---- helpers ----
// "android", "ios" or "other" (any case); nullopt otherwise.
std::optional<RuntimePlatform> parsePlatform(std::string_view text);
// "Android", "IPhonePlayer", "Other".
const char* platformName(RuntimePlatform platform);
const char* reachabilityName(NetworkReachability reachability);
// "Unknown", "Handheld", "Console", "Desktop".
const char* deviceTypeName(DeviceType type);

// The English name of a language code, locale or name (any case); "Unknown" if none fits.
// "C" and "POSIX" name no language.
std::string languageName(std::string_view codeOrName);
// The system language from LC_ALL, then LC_MESSAGES, then LANG (the first that names a
// language); "Unknown" when none does.
std::string systemLanguageFromEnvironment();

}  // namespace stage
