#include "engine/core/config.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/log.h"

namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    static std::atomic<int> counter{0};
    path = fs::temp_directory_path() / ("stage-config-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

const char* kConfig = R"({
  "app": {"id": "org.example.rhymes", "version": "1.2.0", "build": 42, "displayName": "Rhymes"},
  "server": {"base": "https://api.example.org/v1"},
  "store": {"android": {"page": "https://store.example/rhymes"}, "ios": {"page": "https://apps.example/r"}},
  "ads": {"enabled": true, "ratio": 0.25, "slots": [1, 2], "units": [{"id": "a"}], "placement": {}, "note": null},
  "dotted.key": "kept as it is"
})";

TEST(BuildConfig, FlattensObjectsToDottedKeys) {
  stage::BuildConfig config;
  stage::LogCapture cap;
  ASSERT_TRUE(config.loadText(kConfig, "build.json"));
  EXPECT_EQ(config.keys(), (std::vector<std::string>{"ads.enabled", "ads.ratio", "ads.slots", "ads.units", "app.build",
                                                     "app.displayName", "app.id", "app.version", "dotted.key",
                                                     "server.base", "store.android.page", "store.ios.page"}));
  EXPECT_EQ(config.getString("store.android.page"), "https://store.example/rhymes");
  EXPECT_EQ(config.getString("app.version"), "1.2.0");
  EXPECT_EQ(config.getString("app.build"), "42");
  EXPECT_EQ(config.getString("ads.enabled"), "true");
  EXPECT_EQ(config.getString("ads.ratio"), "0.25");
  EXPECT_EQ(config.getString("ads.slots"), "[1,2]");
  EXPECT_EQ(config.getString("ads.units"), R"([{"id":"a"}])");
  EXPECT_EQ(config.getString("dotted.key"), "kept as it is");
  EXPECT_FALSE(config.has("ads")) << "an object is not a value";
  EXPECT_FALSE(config.has("ads.note")) << "null adds no key";
  EXPECT_FALSE(config.has("ads.placement"));
  EXPECT_EQ(config.getString("missing", "def"), "def");
  EXPECT_TRUE(cap.lines().empty()) << cap.dump();
}

TEST(BuildConfig, AKeyGivenTwiceIsLogged) {
  stage::BuildConfig config;
  stage::LogCapture cap;
  ASSERT_TRUE(config.loadText(R"({"a": {"b": 1}, "a.b": 2})", "twice.json"));
  EXPECT_TRUE(config.has("a.b"));
  EXPECT_TRUE(cap.contains("twice.json gives 'a.b' twice")) << cap.dump();
}

TEST(BuildConfig, OverridesWinWhicheverComesFirst) {
  stage::BuildConfig config;
  ASSERT_TRUE(config.applyOverride("server.base=http://localhost:8080/v1"));
  ASSERT_TRUE(config.loadText(kConfig, "build.json"));
  config.set("app.build", "7");
  EXPECT_EQ(config.getString("server.base"), "http://localhost:8080/v1");
  EXPECT_EQ(config.getInt("app.build"), 7);

  // Loading another file replaces the file's values, never the overrides.
  ASSERT_TRUE(config.loadText(R"({"server": {"base": "https://other"}, "extra": 1})", "second.json"));
  EXPECT_EQ(config.getString("server.base"), "http://localhost:8080/v1");
  EXPECT_EQ(config.getString("app.build"), "7");
  EXPECT_FALSE(config.has("store.android.page"));
  EXPECT_EQ(config.keys(), (std::vector<std::string>{"app.build", "extra", "server.base"}));
}

TEST(BuildConfig, OverrideTextSplitsAtTheFirstEquals) {
  struct Case {
    const char* text;
    std::optional<std::pair<std::string, std::string>> applied;
  };
  const std::vector<Case> cases = {
      {"ads.enabled=false", std::pair<std::string, std::string>{"ads.enabled", "false"}},
      {"server.query=a=1&b=2", std::pair<std::string, std::string>{"server.query", "a=1&b=2"}},
      {"app.displayName=", std::pair<std::string, std::string>{"app.displayName", ""}},
      {"no-equals", std::nullopt},
      {"=value", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    stage::BuildConfig config;
    stage::LogCapture cap;
    EXPECT_EQ(config.applyOverride(c.text), c.applied.has_value());
    if (c.applied) {
      EXPECT_TRUE(config.has(c.applied->first));
      EXPECT_EQ(config.getString(c.applied->first, "def"), c.applied->second);
      EXPECT_TRUE(cap.lines().empty()) << cap.dump();
    } else {
      EXPECT_TRUE(config.keys().empty());
      EXPECT_EQ(cap.count("is not key=value"), 1) << cap.dump();
    }
  }
}

TEST(BuildConfig, ConvertsTextToNumbersAndBooleans) {
  struct Case {
    const char* text;
    std::optional<int> asInt;
    std::optional<double> asDouble;
    std::optional<bool> asBool;
  };
  const std::vector<Case> cases = {
      {"42", 42, 42.0, std::nullopt},
      {"-7", -7, -7.0, std::nullopt},
      {"0", 0, 0.0, false},
      {"1", 1, 1.0, true},
      {"2147483647", 2147483647, 2147483647.0, std::nullopt},
      {"2147483648", std::nullopt, 2147483648.0, std::nullopt},
      {"3.5", std::nullopt, 3.5, std::nullopt},
      {"1e3", std::nullopt, 1000.0, std::nullopt},
      {"true", std::nullopt, std::nullopt, true},
      {"TRUE", std::nullopt, std::nullopt, true},
      {"Yes", std::nullopt, std::nullopt, true},
      {"no", std::nullopt, std::nullopt, false},
      {"False", std::nullopt, std::nullopt, false},
      {"", std::nullopt, std::nullopt, std::nullopt},
      {"abc", std::nullopt, std::nullopt, std::nullopt},
      {"5x", std::nullopt, std::nullopt, std::nullopt},
      {" 5", std::nullopt, std::nullopt, std::nullopt},
      {"0x10", std::nullopt, std::nullopt, std::nullopt},
      {"1,5", std::nullopt, std::nullopt, std::nullopt},
      {"on", std::nullopt, std::nullopt, std::nullopt},
      {"truthy", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("value '") + c.text + "'");
    stage::BuildConfig config;
    config.set("k", c.text);
    stage::LogCapture cap;
    EXPECT_EQ(config.getInt("k", -99), c.asInt.value_or(-99));
    EXPECT_EQ(config.getDouble("k", -9.5), c.asDouble.value_or(-9.5));
    if (c.asBool) {
      EXPECT_EQ(config.getBool("k", !*c.asBool), *c.asBool);
    } else {
      EXPECT_TRUE(config.getBool("k", true));
      EXPECT_FALSE(config.getBool("k", false));
    }
    const int bad = !c.asInt + !c.asDouble + (c.asBool ? 0 : 2);
    EXPECT_EQ(cap.count("'k' is '"), bad) << "one line per refused read\n" << cap.dump();
  }
}

TEST(BuildConfig, JsonValuesConvertAndMissingKeysGiveTheDefaultQuietly) {
  stage::BuildConfig config;
  ASSERT_TRUE(config.loadText(kConfig, "build.json"));
  stage::LogCapture cap;
  EXPECT_EQ(config.getInt("app.build"), 42);
  EXPECT_EQ(config.getDouble("ads.ratio"), 0.25);
  EXPECT_TRUE(config.getBool("ads.enabled"));
  EXPECT_EQ(config.getInt("missing", 5), 5);
  EXPECT_EQ(config.getDouble("missing", 1.5), 1.5);
  EXPECT_TRUE(config.getBool("missing", true));
  EXPECT_TRUE(cap.lines().empty()) << cap.dump();
}

TEST(BuildConfig, BadFileIsLoggedAndThePreviousValuesStay) {
  TempDir dir;
  const fs::path good = dir.path / "build.json";
  std::ofstream(good) << kConfig;
  struct Case {
    const char* name;
    std::optional<std::string> contents;  // nullopt: no file
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"missing file", std::nullopt, "could not read"},
      {"syntax error", "{\"app\": {\"id\": \"x\",, }}", "not valid JSON at byte 20"},
      {"truncated", "{\"app\": {", "not valid JSON at byte 10"},
      {"empty", "", "not valid JSON at byte 1"},
      {"not an object", "[1, 2]", "must hold a JSON object"},
      {"a number beyond a double", "{\"app\": {\"scale\": 1e400}}", "not valid JSON"},
      {"arrays 100000 deep", "{\"a\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
       "nested deeper than 100 levels"},
      {"a folder", std::nullopt, "is a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stage::BuildConfig config;
    ASSERT_TRUE(config.loadFile(good));
    const fs::path bad = dir.path / (std::string(c.name) + ".json");
    if (c.contents) std::ofstream(bad) << *c.contents;
    if (std::string(c.name) == "a folder") fs::create_directories(bad);
    stage::LogCapture cap;
    EXPECT_FALSE(config.loadFile(bad));
    ASSERT_EQ(cap.lines().size(), 1u) << cap.dump();
    EXPECT_TRUE(cap.contains(stage::LogLevel::Error, bad.string())) << cap.dump();
    EXPECT_TRUE(cap.contains(c.logged)) << cap.dump();
    EXPECT_EQ(config.getString("store.android.page"), "https://store.example/rhymes");
    EXPECT_EQ(config.keys().size(), 12u);
  }
}

TEST(BuildConfig, ProcessWideInstanceKeepsItsValues) {
  stage::buildConfig().set("test.process.wide", "yes");
  EXPECT_TRUE(stage::buildConfig().getBool("test.process.wide"));
  stage::buildConfig().clear();
  EXPECT_FALSE(stage::buildConfig().has("test.process.wide"));
}

}  // namespace
