// Device facts: language names, the kept device id, build settings and the system's own facts.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/utsname.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "engine/core/config.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/platform/device.h"

namespace fs = std::filesystem;

namespace {

// A fresh data folder and build config for each test; the environment's locale saved and restored.
struct Device : ::testing::Test {
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "device-test-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    root = pattern;
    stage::Paths::setPersistentDataPath(root / "data");
    stage::buildConfig().clear();
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* v = getenv(var);
      saved[var] = v ? std::optional<std::string>(v) : std::nullopt;
      unsetenv(var);
    }
  }
  void TearDown() override {
    for (const auto& [var, v] : saved) {
      if (v)
        setenv(var.c_str(), v->c_str(), 1);
      else
        unsetenv(var.c_str());
    }
    stage::buildConfig().clear();
    stage::Paths::reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::string readIdFile() const {
    std::ifstream in(root / "data" / "device-id");
    std::string s;
    std::getline(in, s);
    return s;
  }
  fs::path root;
  std::map<std::string, std::optional<std::string>> saved;
  stage::LogCapture log;
};

bool isHexId(const std::string& s) {
  return s.size() == 32 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

TEST(DeviceLanguage, NamesFromCodesLocalesAndNames) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"en", "English"},          {"en_GB.UTF-8", "English"},     {"fr_FR.UTF-8", "French"},
      {"de_DE@euro", "German"},   {"es-MX", "Spanish"},           {"PT_br", "Portuguese"},
      {"ru", "Russian"},          {"ja_JP.eucJP", "Japanese"},    {"ko_KR", "Korean"},
      {"zh", "Chinese"},          {"zh_CN.UTF-8", "ChineseSimplified"}, {"zh-Hans", "ChineseSimplified"},
      {"zh_TW", "ChineseTraditional"}, {"zh_HK.Big5", "ChineseTraditional"}, {"zh-Hant-TW", "ChineseTraditional"},
      {"nb_NO", "Norwegian"},     {"nn", "Norwegian"},            {"he_IL", "Hebrew"},
      {"iw", "Hebrew"},           {"hr_HR", "SerboCroatian"},     {"uk_UA", "Ukrainian"},
      {"tr", "Turkish"},          {"hi_IN", "Hindi"},             {"ar_EG", "Arabic"},
      {"French", "French"},       {"SPANISH", "Spanish"},         {"chinesetraditional", "ChineseTraditional"},
      {"C", "Unknown"},           {"POSIX", "Unknown"},           {"C.UTF-8", "Unknown"},
      {"", "Unknown"},            {"xx_YY", "Unknown"},           {"e", "Unknown"},
      {"Frenchish", "Unknown"},   {"_FR", "Unknown"},
  };
  for (const auto& [given, expected] : cases) EXPECT_EQ(stage::languageName(given), expected) << "'" << given << "'";
}

TEST_F(Device, SystemLanguageFollowsTheLocaleVariablesInOrder) {
  EXPECT_EQ(stage::systemLanguageFromEnvironment(), "Unknown");
  setenv("LANG", "fr_FR.UTF-8", 1);
  EXPECT_EQ(stage::systemLanguageFromEnvironment(), "French");
  setenv("LC_MESSAGES", "de_DE.UTF-8", 1);
  EXPECT_EQ(stage::systemLanguageFromEnvironment(), "German");
  setenv("LC_ALL", "it_IT", 1);
  EXPECT_EQ(stage::systemLanguageFromEnvironment(), "Italian");
  setenv("LC_ALL", "C", 1);  // names no language: the next variable decides
  EXPECT_EQ(stage::systemLanguageFromEnvironment(), "German");

  stage::resetDevice();
  EXPECT_EQ(stage::device().systemLanguage, "German");
  EXPECT_TRUE(stage::setSystemLanguage("pt_BR"));
  EXPECT_EQ(stage::device().systemLanguage, "Portuguese");
  EXPECT_FALSE(stage::setSystemLanguage("Elvish"));
  EXPECT_EQ(stage::device().systemLanguage, "Portuguese");
  EXPECT_TRUE(log.contains(stage::LogLevel::Warning, "Unknown language 'Elvish'"));
}

TEST_F(Device, IdIsMadeOnceAndKeptAcrossRuns) {
  stage::resetDevice();
  const std::string id = stage::device().deviceUniqueIdentifier;
  EXPECT_TRUE(isHexId(id)) << id;
  EXPECT_EQ(readIdFile(), id);
  stage::resetDevice();  // a later run
  EXPECT_EQ(stage::device().deviceUniqueIdentifier, id);
  EXPECT_FALSE(log.contains("corrupt"));

  stage::Paths::setPersistentDataPath(root / "other-user");
  stage::resetDevice();
  EXPECT_TRUE(isHexId(stage::device().deviceUniqueIdentifier));
  EXPECT_NE(stage::device().deviceUniqueIdentifier, id);
}

TEST_F(Device, UppercaseIdIsReadAndACorruptOneReplaced) {
  fs::create_directories(root / "data");
  std::ofstream(root / "data" / "device-id") << "0123456789ABCDEF0123456789ABCDEF\n";
  stage::resetDevice();
  EXPECT_EQ(stage::device().deviceUniqueIdentifier, "0123456789abcdef0123456789abcdef");

  for (const std::string bad : {"", "not an id", "0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdefa",
                                "0123456789abcdeg0123456789abcdef"}) {
    std::ofstream(root / "data" / "device-id", std::ios::trunc) << bad;
    log.clear();
    stage::resetDevice();
    const std::string id = stage::device().deviceUniqueIdentifier;
    EXPECT_TRUE(isHexId(id)) << bad;
    EXPECT_EQ(readIdFile(), id) << bad;
    EXPECT_EQ(log.count("Device id file"), 1) << bad << "\n" << log.dump();
    EXPECT_TRUE(log.contains(stage::LogLevel::Warning, "is corrupt; made a new id")) << bad;
  }
}

TEST_F(Device, UnwritableDataFolderGivesAnIdForThisRun) {
  std::ofstream(root / "file") << "x";
  stage::Paths::setPersistentDataPath(root / "file");  // a file is in the way
  stage::resetDevice();
  EXPECT_TRUE(isHexId(stage::device().deviceUniqueIdentifier));
  EXPECT_TRUE(log.contains(stage::LogLevel::Error, "the id lasts this run only")) << log.dump();
}

TEST_F(Device, BuildSettingsGiveThePlatformAndTheAppIdentity) {
  stage::resetDevice();
  EXPECT_EQ(stage::device().platform, stage::RuntimePlatform::Android);
  EXPECT_FALSE(stage::device().isDevelopmentBuild);

  ASSERT_TRUE(stage::buildConfig().loadText(
      R"({"app": {"platform": "ios", "id": "org.example.rhymes", "version": "2.3.1", "displayName": "Rhymes",
                  "development": true}})",
      "test config"));
  stage::resetDevice();
  const stage::DeviceInfo& d = stage::device();
  EXPECT_EQ(d.platform, stage::RuntimePlatform::IPhonePlayer);
  EXPECT_EQ(d.appIdentifier, "org.example.rhymes");
  EXPECT_EQ(d.appVersion, "2.3.1");
  EXPECT_EQ(d.displayName, "Rhymes");
  EXPECT_TRUE(d.isDevelopmentBuild);

  stage::setPlatform(stage::RuntimePlatform::Other);
  EXPECT_EQ(stage::device().platform, stage::RuntimePlatform::Other);

  stage::buildConfig().set("app.platform", "windows");
  stage::resetDevice();
  EXPECT_EQ(stage::device().platform, stage::RuntimePlatform::Android);
  EXPECT_TRUE(log.contains(stage::LogLevel::Warning, "'app.platform' is 'windows'")) << log.dump();
}

TEST_F(Device, ScreenOrientationAndSettableFacts) {
  stage::resetDevice();
  EXPECT_EQ(stage::device().graphicsDeviceName, "unknown");
  EXPECT_EQ(stage::device().internetReachability, stage::NetworkReachability::ViaLocalAreaNetwork);
  stage::setScreenSize(720, 1280);
  EXPECT_EQ(stage::device().orientation, stage::ScreenOrientation::Portrait);
  stage::setScreenSize(1000, 1000);
  EXPECT_EQ(stage::device().orientation, stage::ScreenOrientation::Landscape);
  EXPECT_EQ(stage::device().screenWidth, 1000);
  stage::setGraphicsDeviceName("software");
  stage::setInternetReachability(stage::NetworkReachability::NotReachable);
  EXPECT_EQ(stage::device().graphicsDeviceName, "software");
  EXPECT_EQ(stage::device().internetReachability, stage::NetworkReachability::NotReachable);
  stage::resetDevice();  // setters' values go
  EXPECT_EQ(stage::device().graphicsDeviceName, "unknown");
  EXPECT_EQ(stage::device().screenWidth, 1920);
}

TEST_F(Device, SystemFactsComeFromTheMachine) {
  stage::resetDevice();
  const stage::DeviceInfo& d = stage::device();
  utsname u{};
  ASSERT_EQ(uname(&u), 0);
  EXPECT_EQ(d.operatingSystem, std::string(u.sysname) + " " + u.release + " " + u.machine);
  EXPECT_GT(d.systemMemoryMB, 0);
  EXPECT_GE(d.processorCount, 1);
  EXPECT_FALSE(d.processorType.empty());
  EXPECT_FALSE(d.deviceModel.empty());
  if (!fs::exists("/sys/devices/virtual/dmi/id/product_name")) {
    EXPECT_EQ(d.deviceModel, "Desktop");
  }
}

TEST(DevicePlatform, ParseAndNames) {
  EXPECT_EQ(stage::parsePlatform("Android"), stage::RuntimePlatform::Android);
  EXPECT_EQ(stage::parsePlatform("iOS"), stage::RuntimePlatform::IPhonePlayer);
  EXPECT_EQ(stage::parsePlatform("other"), stage::RuntimePlatform::Other);
  EXPECT_FALSE(stage::parsePlatform("iphone"));
  EXPECT_FALSE(stage::parsePlatform(""));
  EXPECT_STREQ(stage::platformName(stage::RuntimePlatform::IPhonePlayer), "IPhonePlayer");
}
