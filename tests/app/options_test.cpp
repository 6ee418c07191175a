// The command line: every option, and a clear error for every bad one.
#include <gtest/gtest.h>

#include "app/options.h"

#include <optional>
#include <tuple>

#include "engine/core/log.h"

using rhymes::Options;
using rhymes::ParseResult;
using rhymes::parseOptions;

TEST(Options, DefaultsWithNoArguments) {
  Options o;
  std::string error;
  ASSERT_EQ(parseOptions({}, o, error), ParseResult::Run);
  EXPECT_FALSE(o.headless);
  EXPECT_FALSE(o.fullscreen);
  EXPECT_EQ(o.window.width, 1280);
  EXPECT_EQ(o.window.height, 720);
  EXPECT_FALSE(o.platform);
  EXPECT_TRUE(o.language.empty());
}

TEST(Options, EveryOptionIsRead) {
  Options o;
  std::string error;
  const std::vector<std::string> args = {
      "--scene", "Menu",       "--platform", "IOS",         "--lang",      "fr_FR.UTF-8", "--data-dir", "/tmp/d",
      "--set",   "a.b=1",      "--set",      "c=x=y",       "--seed",      "42",          "--window",   "7680x320",
      "--fullscreen", "--no-vsync", "--seconds",  "2.5",         "--frames",    "0",           "--script",   "s.txt",
      "--screenshot", "o.png", "--log",      "l.txt",       "--assets",    "file:///a",   "--timeout",  "90"};
  ASSERT_EQ(parseOptions(args, o, error), ParseResult::Run) << error;
  EXPECT_EQ(o.scene, "Menu");
  EXPECT_EQ(o.platform, stage::RuntimePlatform::IPhonePlayer);
  EXPECT_EQ(o.language, "French");
  EXPECT_EQ(o.dataDir, "/tmp/d");
  EXPECT_EQ(o.settings, (std::vector<std::string>{"a.b=1", "c=x=y"}));
  EXPECT_EQ(o.seed, 42u);
  EXPECT_EQ(o.window.width, 7680);
  EXPECT_EQ(o.window.height, 320);
  EXPECT_TRUE(o.fullscreen);
  EXPECT_TRUE(o.noVsync);
  EXPECT_FALSE(o.headless);
  EXPECT_EQ(o.seconds, 2.5);
  EXPECT_EQ(o.frames, 0);
  EXPECT_EQ(o.scriptFile, "s.txt");
  EXPECT_EQ(o.screenshotFile, "o.png");
  EXPECT_EQ(o.logFile, "l.txt");
  EXPECT_EQ(o.assetsDir, "file:///a");
  EXPECT_EQ(o.timeout, 90.0);
  Options m;
  ASSERT_EQ(parseOptions({"--monkey", "3000", "--seed", "7"}, m, error), ParseResult::Run) << error;
  EXPECT_EQ(m.monkey, 3000u);
}

TEST(Options, PeerEmptyPicksTheWorkloadsEmptyScene) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"--peer-empty"},
                                                                 {"--scene", "PeerWorkload", "--peer-empty"},
                                                                 {"--peer-empty", "--scene", "PeerWorkload"},
                                                                 {"--peer-empty", "--scene", "PeerEmpty"}}) {
    Options o;
    std::string error;
    ASSERT_EQ(parseOptions(args, o, error), ParseResult::Run) << testing::PrintToString(args) << ": " << error;
    EXPECT_EQ(o.scene, "PeerEmpty") << testing::PrintToString(args);
  }
}

TEST(Options, LanguageByNameCodeOrLocale) {
  for (auto [given, expected] : std::vector<std::pair<std::string, std::string>>{
           {"german", "German"}, {"pt", "Portuguese"}, {"zh-TW", "ChineseTraditional"}, {"Unknown", "Unknown"}}) {
    Options o;
    std::string error;
    ASSERT_EQ(parseOptions({"--lang", given}, o, error), ParseResult::Run) << given << ": " << error;
    EXPECT_EQ(o.language, expected) << given;
  }
}

TEST(Options, HelpWinsOverLaterArguments) {
  Options o;
  std::string error;
  EXPECT_EQ(parseOptions({"--headless", "--help", "--bogus"}, o, error), ParseResult::Help);
  EXPECT_NE(rhymes::usage().find("--script FILE"), std::string::npos);
}

TEST(Options, BadArgumentsSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"scene"}, "unknown option 'scene'"},
      {{"--scene"}, "--scene needs a value"},
      {{"--scene", "--headless"}, "--scene needs a value"},
      {{"--scene", ""}, "--scene needs a value"},
      {{"--platform", "windows"}, "--platform wants android, ios or other, got 'windows'"},
      {{"--lang", "Klingon"}, "--lang wants a language code"},
      {{"--lang", "xx_XX"}, "--lang wants a language code"},
      {{"--window", "1280"}, "--window wants WIDTHxHEIGHT, each 320..7680, got '1280'"},
      {{"--window", "1280x"}, "--window wants WIDTHxHEIGHT"},
      {{"--window", "x720"}, "--window wants WIDTHxHEIGHT"},
      {{"--window", "319x720"}, "--window wants WIDTHxHEIGHT"},
      {{"--window", "1280x7681"}, "--window wants WIDTHxHEIGHT"},
      {{"--window", "1280x720x2"}, "--window wants WIDTHxHEIGHT"},
      {{"--window", " 1280x720"}, "--window wants WIDTHxHEIGHT"},
      {{"--set", "novalue"}, "--set wants KEY=VALUE, got 'novalue'"},
      {{"--set", "=value"}, "--set wants KEY=VALUE"},
      {{"--seed", "-1"}, "--seed wants a non-negative integer, got '-1'"},
      {{"--seed", "12abc"}, "--seed wants a non-negative integer"},
      {{"--frames", "-3"}, "--frames wants a non-negative integer"},
      {{"--frames", "1.5"}, "--frames wants a non-negative integer"},
      {{"--seconds", "-0.5"}, "--seconds wants a non-negative number of seconds"},
      {{"--seconds", "nan"}, "--seconds wants a non-negative number"},
      {{"--seconds", "inf"}, "--seconds wants a non-negative number"},
      {{"--seconds", "1s"}, "--seconds wants a non-negative number"},
      {{"--headless", "--fullscreen"}, "--fullscreen needs a window"},
      {{"--no-vsync", "--headless"}, "--no-vsync needs a window"},
      {{"--frames", "10", "--script"}, "--script needs a value"},
      {{"--timeout", "0"}, "--timeout wants a positive number of seconds"},
      {{"--timeout", "inf"}, "--timeout wants a positive number"},
      {{"--monkey", "0"}, "--monkey wants a positive number of events"},
      {{"--monkey", "1e9"}, "--monkey wants a positive number"},
      {{"--monkey", "10", "--script", "s.txt"}, "--monkey plays its own events"},
      {{"--scene", "Menu", "--peer-empty"}, "--peer-empty runs the scene PeerEmpty; it cannot go with --scene Menu"},
  };
  for (const auto& c : cases) {
    Options o;
    std::string error;
    EXPECT_EQ(parseOptions(c.args, o, error), ParseResult::Error) << testing::PrintToString(c.args);
    EXPECT_NE(error.find(c.error), std::string::npos) << testing::PrintToString(c.args) << " gave: " << error;
  }
}

// --gpu and --software pick the renderer, the last one given winning; unset leaves it to the
// build setting, whose bad values are logged and taken as "auto".
TEST(Options, TheRendererFromTheCommandLineOrTheBuildSetting) {
  using rhymes::RendererChoice;
  const std::vector<std::pair<std::vector<std::string>, std::optional<RendererChoice>>> lines = {
      {{}, std::nullopt},
      {{"--gpu"}, RendererChoice::Gpu},
      {{"--software"}, RendererChoice::Software},
      {{"--software", "--gpu"}, RendererChoice::Gpu},
      {{"--gpu", "--software"}, RendererChoice::Software}};
  for (const auto& [args, expected] : lines) {
    Options o;
    std::string error;
    ASSERT_EQ(parseOptions(args, o, error), ParseResult::Run) << error;
    EXPECT_EQ(o.renderer, expected) << testing::PrintToString(args);
  }
  const std::vector<std::tuple<std::string, RendererChoice, bool>> settings = {
      {"auto", RendererChoice::Auto, false},  {"", RendererChoice::Auto, false},
      {"gpu", RendererChoice::Gpu, false},    {"software", RendererChoice::Software, false},
      {"GPU", RendererChoice::Auto, true},    {"opengl", RendererChoice::Auto, true}};
  for (const auto& [value, expected, logged] : settings) {
    stage::LogCapture log;
    EXPECT_EQ(rhymes::rendererSetting(value), expected) << value;
    EXPECT_EQ(log.count("render.renderer wants \"auto\", \"gpu\" or \"software\", got \"" + value + "\"; using \"auto\""),
              logged ? 1 : 0)
        << value << "\n" << log.dump();
  }
}
