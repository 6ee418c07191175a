// Content bundles: made by tools/make_bundle.py, opened, checked, mounted, their scene loaded.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <fstream>

#include "engine/bundle/content_bundle.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/engine.h"
#include "engine/headless/headless_world.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "tests/engine/test_components.h"

using namespace stage;
using stage_test::TempFolder;

namespace {

void writeFile(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string pngBytes() {
  Texture t(4, 4, "star");
  t.fill(Color(1, 1, 0, 1));
  TempFolder tmp;
  std::string error;
  t.savePng(tmp.path() / "s.png", error);
  std::ifstream in(tmp.path() / "s.png", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A zip written entry by entry, for bundles the tool would never make.
void writeZip(const std::filesystem::path& file, const std::vector<std::pair<std::string, std::string>>& entries) {
  int err = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_TRUE(z);
  for (auto& [name, data] : entries) {
    zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
    ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0) << name;
  }
  ASSERT_EQ(zip_close(z), 0);
}

struct Bundles : ::testing::Test {
  void SetUp() override {
    registerEngineTypes();
    Paths::setPersistentDataPath(data.path());
    Paths::setStreamingAssetsPath((data.path() / "packaged").string());
    std::filesystem::create_directories(data.path() / "packaged");
    sink = Log::addSink([this](const LogLine& l) {
      if (l.level >= LogLevel::Error) errors.push_back(l.text);
    });
    // The source folder of a bundle of one scene, as a content maker lays it out.
    src = data.path() / "twinkle";
    writeFile(src / "scenes/TwinkleStar.json",
              R"({"objects": [{"name": "Star", "components": [{"type": "SpriteRenderer", "sprite": "bonus/star.png"}]}]})");
    writeFile(src / "bonus/star.png", pngBytes());
    writeFile(src / "bonus/lyrics.txt", "  0.500 | twinkle twinkle\n");
  }
  void TearDown() override {
    Log::removeSink(sink);
    Assets::clear();
    Paths::reset();
  }
  std::filesystem::path makeBundle(const std::string& name) {
    const auto out = data.path() / name;
    const std::string cmd = "python3 " STAGE_SOURCE_DIR "/tools/make_bundle.py " + src.string() + " " + out.string() +
                            " --name twinkle --version 2 >/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return out;
  }
  TempFolder data;
  std::filesystem::path src;
  std::vector<std::string> errors;
  int sink = 0;
};

TEST_F(Bundles, TheToolsBundleOpensListsAndLoadsItsSceneAndAssets) {
  auto b = ContentBundle::open(makeBundle("twinkle.bundle"));
  ASSERT_TRUE(b) << (errors.empty() ? "" : errors.back());
  EXPECT_EQ(b->name(), "twinkle");
  EXPECT_EQ(b->version(), "2");
  EXPECT_EQ(b->description(), "twinkle 2 (1 scene, 2 assets)");
  EXPECT_EQ(b->scenePaths(), (std::vector<std::string>{"scenes/TwinkleStar.json"}));
  EXPECT_EQ(b->sceneNames(), (std::vector<std::string>{"TwinkleStar"}));
  EXPECT_EQ(b->assetNames(), (std::vector<std::string>{"bonus/lyrics.txt", "bonus/star.png"}));
  EXPECT_TRUE(b->isSceneBundle());

  std::string error;
  auto text = b->loadAsset<TextAsset>("bonus/lyrics.txt", error);
  ASSERT_TRUE(text) << error;
  EXPECT_EQ(text->text, "  0.500 | twinkle twinkle\n");
  EXPECT_FALSE(b->loadAsset<TextAsset>("bonus/none.txt", error));
  EXPECT_NE(error.find("no asset"), std::string::npos);

  HeadlessWorld world;
  world.setBuildList({{"Home", "scenes/Home.json"}});
  ASSERT_TRUE(b->loadScene(world));
  world.stepFrame();  // the load happens at the end of the frame
  EXPECT_EQ(world.activeSceneName(), "TwinkleStar");
  SceneObject* star = world.find("Star");
  ASSERT_TRUE(star);
  auto* r = star->getComponent<SpriteRenderer>();
  ASSERT_TRUE(r && r->getSprite()) << "the scene's sprite did not resolve inside the bundle";
  EXPECT_EQ(r->getSprite()->texture->pixel(0, 0), Color(1, 1, 0, 1));

  const auto folder = b->mountFolder();
  EXPECT_TRUE(std::filesystem::exists(folder / "bonus/star.png"));
  b->unload();
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_EQ(world.sceneIndex("TwinkleStar"), -1);
  EXPECT_EQ(Assets::resolve("bonus/star.png"), Paths::streamingAssetsDir() / "bonus/star.png");
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(Bundles, BrokenOrHostileFilesAreRefusedWithALogLine) {
  const auto good = makeBundle("good.bundle");
  std::string bytes;
  {
    std::ifstream in(good, std::ios::binary);
    bytes.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  const std::string manifest = R"({"name": "x", "scenes": [], "assets": []})";
  struct Case {
    std::string label;
    std::function<void(const std::filesystem::path&)> make;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"truncated", [&](auto& f) { writeFile(f, bytes.substr(0, bytes.size() / 2)); }, "zip"},
      {"not a zip", [&](auto& f) { writeFile(f, "<html>404 Not Found</html>"); }, "not a zip file"},
      {"empty", [&](auto& f) { writeFile(f, ""); }, "zip"},
      {"no manifest", [&](auto& f) { writeZip(f, {{"scenes/a.json", "{}"}}); }, "no manifest.json"},
      {"manifest not JSON", [&](auto& f) { writeZip(f, {{"manifest.json", "{name: "}}); }, "not a JSON object"},
      {"manifest without name", [&](auto& f) { writeZip(f, {{"manifest.json", "{\"version\": 1}"}}); }, "no \"name\""},
      {"lists a missing scene",
       [&](auto& f) { writeZip(f, {{"manifest.json", R"({"name": "x", "scenes": ["scenes/gone.json"]})"}}); },
       "does not hold"},
      {"dot-dot entry", [&](auto& f) { writeZip(f, {{"manifest.json", manifest}, {"../evil.txt", "x"}}); },
       "would leave the bundle"},
      {"nested dot-dot", [&](auto& f) { writeZip(f, {{"manifest.json", manifest}, {"a/../../evil", "x"}}); },
       "would leave the bundle"},
      {"absolute entry", [&](auto& f) { writeZip(f, {{"manifest.json", manifest}, {"/etc/evil", "x"}}); },
       "would leave the bundle"},
      {"drive letter", [&](auto& f) { writeZip(f, {{"manifest.json", manifest}, {"C:/evil", "x"}}); },
       "would leave the bundle"},
      {"backslash", [&](auto& f) { writeZip(f, {{"manifest.json", manifest}, {"..\\evil", "x"}}); },
       "would leave the bundle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto f = data.path() / ("case.bundle");
    c.make(f);
    errors.clear();
    std::string error;
    EXPECT_FALSE(ContentBundle::open(f, error));
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("refused"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(f.string()), std::string::npos) << errors[0];
  }
  EXPECT_FALSE(std::filesystem::exists(data.path() / "evil.txt"));
}

TEST_F(Bundles, ADamagedEntryFailsTheMountAndLeavesNoFolder) {
  const auto file = data.path() / "damaged.bundle";
  writeZip(file, {{"manifest.json", R"({"name": "d", "assets": ["data.bin"]})"},
                  {"data.bin", std::string(4096, 'a')}});
  std::string bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Flip a byte of data.bin's compressed data, which follows its local header (the second).
  const std::size_t header = bytes.find("PK\x03\x04", bytes.find("PK\x03\x04") + 4);
  ASSERT_NE(header, std::string::npos);
  auto u16 = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(bytes[i])) |
                                         static_cast<std::size_t>(static_cast<unsigned char>(bytes[i + 1])) << 8; };
  const std::size_t at = header + 30 + u16(header + 26) + u16(header + 28) + 2;
  bytes[at] = static_cast<char>(bytes[at] ^ 0x5a);
  writeFile(file, bytes);
  auto b = ContentBundle::open(file);
  ASSERT_TRUE(b);
  std::vector<std::uint8_t> out;
  std::string error;
  EXPECT_FALSE(b->read("data.bin", out, error));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(b->mount(error));
  EXPECT_FALSE(std::filesystem::exists(b->mountFolder()));
  EXPECT_FALSE(std::filesystem::exists(data.path() / "BundleCache" / "damaged.bundle.extracting"));
}

TEST(EntryPaths, OnlyPlainRelativePathsAreSafe) {
  for (const char* ok : {"a", "a/b.png", "scenes/x.json", "a.b/c..d"}) EXPECT_TRUE(isSafeEntryPath(ok)) << ok;
  for (const char* bad : {"", "/a", "..", "../a", "a/..", "a/../b", "./a", "a//b", "C:x", "a\\b"})
    EXPECT_FALSE(isSafeEntryPath(bad)) << bad;
  EXPECT_FALSE(isSafeEntryPath(std::string("a\0b", 3)));
}

}  // namespace
