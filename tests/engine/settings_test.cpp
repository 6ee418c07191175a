#include "engine/core/settings.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder under the system temp folder, removed with everything in it.
struct TempDir {
  fs::path path;
  TempDir() {
    static std::atomic<int> counter{0};
    path = fs::temp_directory_path() /
           ("stage-settings-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

std::vector<fs::path> corruptCopies(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().find(".corrupt-") != std::string::npos) out.push_back(e.path());
  return out;
}

float floatFrom(const char* text) {
  float f = 0;
  std::from_chars(text, text + std::strlen(text), f);
  return f;
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(SettingsStore, ValuesSurviveSaveAndReloadExactly) {
  TempDir dir;
  const fs::path file = dir.path / "prefs" / "settings.json";  // folder created by save()
  const std::vector<float> floats = {
      0.1f, -2.5f, 0.0f, -0.0f, std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(),
      std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
      floatFrom("7.038531e-26"),  // its shortest decimal, read back through a double, rounds to a neighbour
  };
  {
    stage::SettingsStore store(file);
    store.setString("name", "Ann \"the\" \u266a\nsecond line");
    store.setString("empty", "");
    store.setInt("min", INT_MIN);
    store.setInt("max", INT_MAX);
    for (size_t i = 0; i < floats.size(); ++i) store.setFloat("f" + std::to_string(i), floats[i]);
    store.setFloat("nan", std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE(fs::exists(file)) << "nothing is written before save()";
    ASSERT_TRUE(store.save());
  }
  stage::SettingsStore store(file);
  EXPECT_EQ(store.getString("name"), "Ann \"the\" \u266a\nsecond line");
  EXPECT_TRUE(store.hasKey("empty"));
  EXPECT_EQ(store.getString("empty", "def"), "");
  EXPECT_EQ(store.getInt("min"), INT_MIN);
  EXPECT_EQ(store.getInt("max"), INT_MAX);
  for (size_t i = 0; i < floats.size(); ++i) {
    float got = store.getFloat("f" + std::to_string(i), 123.0f);
    EXPECT_TRUE(sameBits(got, floats[i])) << "f" << i << ": wrote " << floats[i] << ", read " << got;
  }
  EXPECT_TRUE(std::isnan(store.getFloat("nan")));
  EXPECT_FALSE(fs::exists(store.tempFile()));
}

TEST(SettingsStore, DeletesReachTheFileOnlyAtSave) {
  TempDir dir;
  const fs::path file = dir.path / "settings.json";
  {
    stage::SettingsStore store(file);
    store.setInt("a", 1);
    store.setInt("b", 2);
    store.setInt("c", 3);
    ASSERT_TRUE(store.save());
    store.deleteKey("b");
    store.deleteKey("missing");
    EXPECT_FALSE(store.hasKey("b"));
    EXPECT_EQ(store.getInt("b", -1), -1);
  }
  {
    stage::SettingsStore unsaved(file);
    EXPECT_TRUE(unsaved.hasKey("b")) << "deleteKey without save() must not touch the file";
    unsaved.deleteKey("b");
    ASSERT_TRUE(unsaved.save());
  }
  {
    stage::SettingsStore store(file);
    EXPECT_FALSE(store.hasKey("b"));
    EXPECT_EQ(store.getInt("a"), 1);
    EXPECT_EQ(store.getInt("c"), 3);
    store.deleteAll();
    EXPECT_FALSE(store.hasKey("a"));
    ASSERT_TRUE(store.save());
  }
  stage::SettingsStore store(file);
  EXPECT_FALSE(store.hasKey("a"));
  EXPECT_FALSE(store.hasKey("c"));
}

TEST(SettingsStore, AKeyOfAnotherTypeGivesTheDefault) {
  TempDir dir;
  stage::SettingsStore store(dir.path / "settings.json");
  store.setInt("n", 7);
  store.setFloat("f", 1.5f);
  store.setString("s", "12");
  EXPECT_EQ(store.getString("n", "def"), "def");
  EXPECT_EQ(store.getFloat("n", -1.0f), -1.0f);
  EXPECT_EQ(store.getInt("f", -1), -1);
  EXPECT_EQ(store.getString("f", "def"), "def");
  EXPECT_EQ(store.getInt("s", -1), -1) << "a string that reads as a number is still a string";
  EXPECT_EQ(store.getFloat("s", -1.0f), -1.0f);
  EXPECT_EQ(store.getInt("missing", 9), 9);

  store.setString("n", "seven");  // a set replaces the type
  EXPECT_EQ(store.getInt("n", -1), -1);
  EXPECT_EQ(store.getString("n"), "seven");
}

TEST(SettingsStore, HandWrittenFileInTheDocumentedFormatLoads) {
  TempDir dir;
  const fs::path file = dir.path / "settings.json";
  writeFile(file, R"({"format": 1, "values": {
      "name": {"type": "string", "value": "Ann"},
      "plays": {"type": "int", "value": 3},
      "volume": {"type": "float", "value": 0.5},
      "whole": {"type": "float", "value": 2},
      "loud": {"type": "float", "value": "inf"}}})");
  stage::SettingsStore store(file);
  EXPECT_EQ(store.getString("name"), "Ann");
  EXPECT_EQ(store.getInt("plays"), 3);
  EXPECT_EQ(store.getFloat("volume"), 0.5f);
  EXPECT_EQ(store.getFloat("whole"), 2.0f);
  EXPECT_EQ(store.getFloat("loud"), std::numeric_limits<float>::infinity());

  store.setFloat("volume", 0.1f);
  ASSERT_TRUE(store.save());
  auto doc = nlohmann::json::parse(readFile(file));
  EXPECT_EQ(doc["format"], 1);
  EXPECT_EQ(doc["values"]["plays"], nlohmann::json({{"type", "int"}, {"value", 3}}));
  EXPECT_EQ(doc["values"]["name"], nlohmann::json({{"type", "string"}, {"value", "Ann"}}));
  EXPECT_EQ(doc["values"]["volume"]["type"], "float");
  // Written in the float's short form (0.1), not as the double it widens to (0.10000000149011612).
  EXPECT_EQ(doc["values"]["volume"]["value"], 0.1) << readFile(file);
}

TEST(SettingsStore, InterruptedSaveLeavesThePreviousStoreAndIsIgnoredAtLoad) {
  TempDir dir;
  const fs::path file = dir.path / "settings.json";
  {
    stage::SettingsStore store(file);
    store.setInt("level", 1);
    ASSERT_TRUE(store.save());
  }
  const std::string before = readFile(file);
  {
    stage::SettingsStore store(file);
    store.setInt("level", 2);
    store.setString("extra", "x");
    bool reachedRename = false;
    store.beforeRenameForTest = [&] {
      reachedRename = true;
      return false;
    };
    EXPECT_FALSE(store.save());
    EXPECT_TRUE(reachedRename);
    ASSERT_TRUE(fs::exists(store.tempFile())) << "the crash leaves the written temporary file behind";
    EXPECT_NE(readFile(store.tempFile()).find("extra"), std::string::npos);
  }
  EXPECT_EQ(readFile(file), before);

  stage::LogCapture cap;
  stage::SettingsStore store(file);
  EXPECT_EQ(store.getInt("level"), 1);
  EXPECT_FALSE(store.hasKey("extra"));
  EXPECT_FALSE(fs::exists(store.tempFile()));
  EXPECT_TRUE(cap.contains("unfinished save")) << cap.dump();
  EXPECT_TRUE(corruptCopies(dir.path).empty());
}

// Makes writes past `bytes` fail with EFBIG (as a full disk fails them) while it lives.
struct FileSizeLimit {
  rlimit old{};
  void (*oldHandler)(int) = nullptr;
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old);
    oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
  }
};

TEST(SettingsStore, FailedSaveLogsKeepsThePreviousFileAndTheValues) {
  struct Case {
    const char* name;
    // Given the folder and the store path, puts the obstacle in place after the store has loaded.
    std::function<void(const fs::path& folder, stage::SettingsStore& store)> obstruct;
    std::function<void(const fs::path& folder, stage::SettingsStore& store)> clear;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"the temporary file's name is taken by a folder",
       [](const fs::path&, stage::SettingsStore& s) { fs::create_directory(s.tempFile()); },
       [](const fs::path&, stage::SettingsStore& s) { fs::remove(s.tempFile()); }, ".tmp"},
      {"the store's name is taken by a folder",
       [](const fs::path&, stage::SettingsStore& s) {
         fs::rename(s.file(), s.file().string() + ".real");
         fs::create_directories(s.file() / "inside");
       },
       [](const fs::path&, stage::SettingsStore& s) {
         fs::remove_all(s.file());
         fs::rename(s.file().string() + ".real", s.file());
       },
       "rename failed"},
      {"the disk fills up mid-write", nullptr, nullptr, "write failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path file = dir.path / "settings.json";
    {
      stage::SettingsStore first(file);
      first.setInt("kept", 1);
      ASSERT_TRUE(first.save());
    }
    const std::string before = readFile(file);

    stage::SettingsStore store(file);
    store.setString("new", std::string(4096, 'x'));
    stage::LogCapture cap;
    bool saved = true;
    if (c.obstruct) {
      c.obstruct(dir.path, store);
      saved = store.save();
    } else {
      FileSizeLimit limit(256);
      saved = store.save();
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(cap.count("Settings: could not save " + file.string() + ": "), 1) << cap.dump();
    EXPECT_TRUE(cap.contains(c.reason)) << cap.dump();
    EXPECT_EQ(store.getInt("kept"), 1) << "values stay in memory";
    EXPECT_EQ(store.getString("new").size(), 4096u);
    if (c.clear) c.clear(dir.path, store);
    EXPECT_EQ(readFile(file), before) << "the previous store is untouched";
    EXPECT_FALSE(fs::is_regular_file(store.tempFile())) << "no temporary file is left";

    ASSERT_TRUE(store.save()) << "once the obstacle is gone the same store saves";
    EXPECT_EQ(stage::SettingsStore(file).getString("new").size(), 4096u);
  }
}

TEST(SettingsStore, SaveFailsWhenTheFolderCannotBeCreated) {
  TempDir dir;
  writeFile(dir.path / "blocker", "a file where a folder should be");
  const fs::path file = dir.path / "blocker" / "prefs" / "settings.json";
  stage::SettingsStore store(file);
  store.setInt("a", 1);
  stage::LogCapture cap;
  EXPECT_FALSE(store.save());
  EXPECT_EQ(cap.count("Settings: could not save " + file.string() + ": could not create folder"), 1) << cap.dump();
  EXPECT_EQ(cap.lines().size(), 1u) << cap.dump();
  EXPECT_EQ(store.getInt("a"), 1);
  EXPECT_EQ(readFile(dir.path / "blocker"), "a file where a folder should be");
}

TEST(SettingsStore, UnreadableStoreIsKeptAsideAndTheStoreStartsEmpty) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"garbage bytes", std::string("\x00\xff\xfe not json at all", 19)},
      {"empty file", ""},
      {"truncated JSON", R"({"format": 1, "values": {"a": {"type": "int", "val)"},
      {"JSON array", "[1, 2, 3]"},
      {"no format", R"({"values": {}})"},
      {"newer format", R"({"format": 2, "values": {}})"},
      {"values not an object", R"({"format": 1, "values": [1]})"},
      {"entry not an object", R"({"format": 1, "values": {"a": 3}})"},
      {"unknown type tag", R"({"format": 1, "values": {"a": {"type": "colour", "value": 1}}})"},
      {"value does not fit its tag", R"({"format": 1, "values": {"a": {"type": "int", "value": "three"}}})"},
      {"int out of range", R"({"format": 1, "values": {"a": {"type": "int", "value": 3000000000}}})"},
      {"fraction tagged int", R"({"format": 1, "values": {"a": {"type": "int", "value": 1.5}}})"},
      {"float out of range", R"({"format": 1, "values": {"a": {"type": "float", "value": 1e300}}})"},
      {"number beyond a double", R"({"format": 1, "values": {"a": {"type": "float", "value": 1e400}}})"},
      {"int beyond 64 bits", R"({"format": 1, "values": {"a": {"type": "int", "value": 18446744073709551616}}})"},
      {"nested 100000 deep", R"({"format": 1, "values": {"a": )" + std::string(100000, '[') + std::string(100000, ']') + "}}"},
      {"one bad entry among good ones",
       R"({"format": 1, "values": {"good": {"type": "int", "value": 1}, "bad": {"type": "string", "value": 2}}})"},
  };
  const std::regex keptName(R"(settings\.json\.corrupt-\d{8}-\d{6}(-\d+)?)");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path file = dir.path / "settings.json";
    writeFile(file, c.bytes);

    stage::LogCapture cap;
    stage::SettingsStore store(file);
    EXPECT_FALSE(store.hasKey("a"));
    EXPECT_FALSE(store.hasKey("good"));
    EXPECT_FALSE(fs::exists(file));
    auto kept = corruptCopies(dir.path);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(std::regex_match(kept[0].filename().string(), keptName)) << kept[0];
    EXPECT_EQ(readFile(kept[0]), c.bytes) << "the unreadable store is kept byte for byte";
    EXPECT_EQ(cap.lines().size(), 1u) << cap.dump();
    EXPECT_TRUE(cap.contains(stage::LogLevel::Error, "kept it as " + kept[0].string())) << cap.dump();

    store.setInt("a", 5);
    ASSERT_TRUE(store.save());
    EXPECT_EQ(stage::SettingsStore(file).getInt("a"), 5);
    EXPECT_EQ(readFile(kept[0]), c.bytes);
  }
}

TEST(SettingsStore, ASecondUnreadableStoreDoesNotReplaceTheFirstKeptOne) {
  TempDir dir;
  const fs::path file = dir.path / "settings.json";
  writeFile(file, "first");
  stage::LogCapture cap;
  { stage::SettingsStore store(file); }
  writeFile(file, "second");
  { stage::SettingsStore store(file); }  // usually within the same second: the name gets a counter
  auto kept = corruptCopies(dir.path);
  ASSERT_EQ(kept.size(), 2u) << cap.dump();
  std::vector<std::string> contents = {readFile(kept[0]), readFile(kept[1])};
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"first", "second"}));
}

TEST(SettingsStore, TextThatIsNotUtf8IsRefusedWithALogLine) {
  TempDir dir;
  const fs::path file = dir.path / "settings.json";
  stage::SettingsStore store(file);
  store.setString("name", "Ann");
  stage::LogCapture cap;
  store.setString("name", "bad \xc3\x28 bytes");
  store.setInt("bad key \xff", 1);
  EXPECT_EQ(cap.lines().size(), 2u) << cap.dump();
  EXPECT_TRUE(cap.contains("'name' is not valid UTF-8")) << cap.dump();
  EXPECT_EQ(store.getString("name"), "Ann");
  ASSERT_TRUE(store.save()) << "a refused value never blocks saving";
  EXPECT_EQ(stage::SettingsStore(file).getString("name"), "Ann");
}

}  // namespace
