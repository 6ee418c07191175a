#include "engine/core/paths.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/log.h"

namespace fs = std::filesystem;

namespace {

TEST(FileUrl, DecodesLocalFileUrls) {
  struct Case {
    const char* url;
    std::optional<fs::path> path;
  };
  const std::vector<Case> cases = {
      {"file:///abs/path", "/abs/path"},
      {"file://localhost/abs/path", "/abs/path"},
      {"FILE://LocalHost/abs", "/abs"},
      {"file:/short/form", "/short/form"},
      {"file:///", "/"},
      {"file:///assets/", "/assets/"},
      {"file:///my%20rhymes/a%2bb%2Fc", "/my rhymes/a+b/c"},
      {"file:///a+b", "/a+b"},
      {"file:///%E2%99%AA/song", "/\u266a/song"},
      {"file:///dir/with%25percent", "/dir/with%percent"},
      {"file:///dir/page?q=1", "/dir/page"},
      {"file:///dir/page#top", "/dir/page"},
      // Not local file URLs.
      {"http://example.org/assets", std::nullopt},
      {"https:///assets", std::nullopt},
      {"jar:file:///a.apk!/assets", std::nullopt},
      {"file://server/share/assets", std::nullopt},
      {"file://localhost", std::nullopt},
      {"file://", std::nullopt},
      {"file:relative/path", std::nullopt},
      {"/plain/path", std::nullopt},
      {"", std::nullopt},
      // Broken escapes.
      {"file:///a%2", std::nullopt},
      {"file:///a%", std::nullopt},
      {"file:///a%zz", std::nullopt},
      {"file:///a%00b", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stage::fileUrlToPath(c.url), c.path) << c.url;
  }
}

TEST(FileUrl, EncodesPathsAsAbsoluteUrls) {
  struct Case {
    fs::path path;
    std::string url;
  };
  const std::vector<Case> cases = {
      {"/abs/path", "file:///abs/path"},
      {"/my rhymes/assets/", "file:///my%20rhymes/assets/"},
      {"/100%/a#b?c", "file:///100%25/a%23b%3Fc"},
      {"/\u266a", "file:///%E2%99%AA"},
      {"/a\"<>\\^`{|}", "file:///a%22%3C%3E%5C%5E%60%7B%7C%7D"},
      {"/keep-._~!$&'()*+,;=:@", "file:///keep-._~!$&'()*+,;=:@"},
      {"/a/./b/../c", "file:///a/c"},
      {"rel/x y", stage::pathToFileUrl(fs::current_path() / "rel/x y")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stage::pathToFileUrl(c.path), c.url) << c.path;
  }
  EXPECT_EQ(stage::pathToFileUrl("rel").rfind("file:///", 0), 0u);
  EXPECT_EQ(stage::fileUrlToPath(stage::pathToFileUrl("rel/x y")), fs::current_path() / "rel/x y");
}

TEST(FileUrl, EveryPrintableCharacterSurvivesARoundTrip) {
  std::string name;
  for (char c = ' '; c <= '~'; ++c)
    if (c != '/') name += c;
  for (const fs::path& p : {fs::path("/" + name), fs::path("/a/" + name + "/\u00e9\u266a/")}) {
    std::string url = stage::pathToFileUrl(p);
    EXPECT_EQ(url.find(' '), std::string::npos) << url;
    EXPECT_EQ(stage::fileUrlToPath(url), p) << url;
  }
}

// A fresh temp folder, and the environment and Paths state restored afterwards.
class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    root_ = fs::temp_directory_path() / ("stage-paths-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(root_);
    fs::create_directories(root_);
    for (const char* name : kVars) {
      const char* v = std::getenv(name);
      saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    }
    stage::Paths::reset();
  }
  void TearDown() override {
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i]) {
        ::setenv(kVars[i], saved_[i]->c_str(), 1);
      } else {
        ::unsetenv(kVars[i]);
      }
    }
    stage::Paths::reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  static constexpr const char* kVars[] = {"XDG_DATA_HOME", "HOME", "STAGE_ASSETS"};
  fs::path root_;
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(PathsTest, DataFolderFollowsTheEnvironmentAndIsCreated) {
  struct Case {
    const char* name;
    std::optional<std::string> xdg;
    std::string appId;
    fs::path expected;
  };
  const std::vector<Case> cases = {
      {"XDG_DATA_HOME", (root_ / "xdg").string(), "", root_ / "xdg" / "rhymes"},
      {"XDG_DATA_HOME with app id", (root_ / "xdg").string(), "lullaby", root_ / "xdg" / "lullaby"},
      {"no XDG_DATA_HOME", std::nullopt, "", root_ / "home" / ".local" / "share" / "rhymes"},
      {"empty XDG_DATA_HOME", "", "", root_ / "home" / ".local" / "share" / "rhymes"},
      {"relative XDG_DATA_HOME", "relative/data", "", root_ / "home" / ".local" / "share" / "rhymes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stage::Paths::reset();
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    if (c.xdg) {
      ::setenv("XDG_DATA_HOME", c.xdg->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
    if (!c.appId.empty()) stage::Paths::setAppId(c.appId);
    fs::remove_all(c.expected);
    EXPECT_EQ(stage::Paths::persistentDataPath(), c.expected);
    EXPECT_TRUE(fs::is_directory(c.expected));
  }
}

TEST_F(PathsTest, DataFolderOverrideWinsAndEmptyRestoresTheDefault) {
  ::setenv("XDG_DATA_HOME", (root_ / "xdg").c_str(), 1);
  stage::Paths::setPersistentDataPath(root_ / "custom" / "deep");
  EXPECT_EQ(stage::Paths::persistentDataPath(), root_ / "custom" / "deep");
  EXPECT_TRUE(fs::is_directory(root_ / "custom" / "deep"));

  stage::Paths::setPersistentDataPath("");
  EXPECT_EQ(stage::Paths::persistentDataPath(), root_ / "xdg" / "rhymes");

  stage::Paths::setPersistentDataPath("relative-data");
  EXPECT_EQ(stage::Paths::persistentDataPath(), fs::current_path() / "relative-data");
  fs::remove(fs::current_path() / "relative-data");
}

TEST_F(PathsTest, DataFolderThatCannotBeCreatedIsLoggedOnceAndStillReturned) {
  std::ofstream(root_ / "blocker") << "a file";
  const fs::path wanted = root_ / "blocker" / "data";
  stage::Paths::setPersistentDataPath(wanted);
  stage::LogCapture cap;
  EXPECT_EQ(stage::Paths::persistentDataPath(), wanted);
  EXPECT_EQ(stage::Paths::persistentDataPath(), wanted);
  EXPECT_EQ(cap.count("could not create the data folder " + wanted.string()), 1) << cap.dump();

  fs::remove(root_ / "blocker");
  EXPECT_EQ(stage::Paths::persistentDataPath(), wanted);
  EXPECT_TRUE(fs::is_directory(wanted)) << "a later call creates it once the obstacle is gone";
}

TEST_F(PathsTest, AppIdThatIsNotAFolderNameIsRefused) {
  stage::Paths::setAppId("lullaby");
  for (const char* bad : {"", "a/b", "..", "."}) {
    stage::LogCapture cap;
    stage::Paths::setAppId(bad);
    EXPECT_EQ(stage::Paths::appId(), "lullaby") << bad;
    EXPECT_TRUE(cap.contains("is not a folder name")) << bad;
  }
}

TEST_F(PathsTest, AssetsFolderKeepsTheFormItWasSetIn) {
  struct Case {
    std::string set;
    fs::path dir;
    std::string url;
  };
  const std::vector<Case> cases = {
      {"/opt/my rhymes/assets", "/opt/my rhymes/assets", "file:///opt/my%20rhymes/assets"},
      {"file:///opt/my%20rhymes/assets", "/opt/my rhymes/assets", "file:///opt/my%20rhymes/assets"},
      {"file://localhost/opt/assets/", "/opt/assets/", "file:///opt/assets/"},
      {"packaged/assets", "packaged/assets", stage::pathToFileUrl(fs::current_path() / "packaged/assets")},
      {"odd:name", "odd:name", stage::pathToFileUrl(fs::current_path() / "odd:name")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    stage::Paths::setStreamingAssetsPath(c.set);
    EXPECT_EQ(stage::Paths::streamingAssetsPath(), c.set);
    EXPECT_EQ(stage::Paths::streamingAssetsDir(), c.dir);
    EXPECT_EQ(stage::Paths::streamingAssetsUrl(), c.url);
  }
}

TEST_F(PathsTest, AssetsUrlThatIsNotLocalIsRefusedAndEmptyRestoresTheDefault) {
  ::setenv("STAGE_ASSETS", (root_ / "env assets").c_str(), 1);
  stage::Paths::reset();
  EXPECT_EQ(stage::Paths::streamingAssetsPath(), (root_ / "env assets").string());

  stage::Paths::setStreamingAssetsPath("/opt/assets");
  for (const char* bad : {"http://cdn.example.org/assets", "file://server/assets", "file:///a%zz"}) {
    stage::LogCapture cap;
    stage::Paths::setStreamingAssetsPath(bad);
    EXPECT_EQ(stage::Paths::streamingAssetsPath(), "/opt/assets") << bad;
    EXPECT_EQ(cap.count("not a folder or a local file:// URL"), 1) << bad << "\n" << cap.dump();
  }

  stage::Paths::setStreamingAssetsPath("");
  EXPECT_EQ(stage::Paths::streamingAssetsPath(), (root_ / "env assets").string());
}

TEST_F(PathsTest, AssetsDefaultSkipsAnEnvironmentUrlItCannotUse) {
  ::setenv("STAGE_ASSETS", "https://cdn.example.org/assets", 1);
  stage::LogCapture cap;
  std::string assets = stage::Paths::streamingAssetsPath();
  EXPECT_NE(assets, "https://cdn.example.org/assets");
  EXPECT_FALSE(assets.empty());
  EXPECT_EQ(stage::Paths::streamingAssetsPath(), assets);
  EXPECT_EQ(cap.count("STAGE_ASSETS"), 1) << cap.dump();

  ::setenv("STAGE_ASSETS", "file:///env/assets", 1);
  stage::Paths::reset();
  EXPECT_EQ(stage::Paths::streamingAssetsPath(), "file:///env/assets");
  EXPECT_EQ(stage::Paths::streamingAssetsDir(), "/env/assets");
}

}  // namespace
