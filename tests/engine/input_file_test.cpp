// The one reader of outside files: what is a readable file, JSON that cannot hurt, numbers
// that convert only when they fit; and the image header read before any pixel is decoded.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "engine/core/config.h"
#include "engine/core/input_file.h"
#include "engine/core/log.h"
#include "engine/render/draw_list.h"
#include "engine/render/texture.h"
#include "tests/engine/test_components.h"

namespace {

namespace infile = stage::infile;
using stage_test::TempFolder;

TEST(InputFile, OnlyReadableRegularFilesAreRead) {
  TempFolder dir;
  const auto file = dir.write("a.txt", "hello");
  const auto big = dir.write("big.txt", std::string(2000, 'x'));
  std::filesystem::create_directories(dir.path() / "folder");
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  ::symlink(file.c_str(), (dir.path() / "link").c_str());
  struct Case {
    std::filesystem::path path;
    std::size_t max;
    std::optional<std::string> text;  // nullopt: refused
    std::string why;
  };
  const Case cases[] = {
      {file, infile::kMaxFileBytes, "hello", ""},
      {dir.path() / "link", infile::kMaxFileBytes, "hello", ""},
      {dir.path() / "missing.txt", infile::kMaxFileBytes, std::nullopt, "No such file or directory"},
      {dir.path() / "folder", infile::kMaxFileBytes, std::nullopt, "is a folder"},
      {dir.path() / "pipe", infile::kMaxFileBytes, std::nullopt, "is a pipe"},  // and does not block
      {"/dev/null", infile::kMaxFileBytes, std::nullopt, "is a device"},
      {big, 1000, std::nullopt, "is larger than 1000 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    std::string text = "old", why;
    EXPECT_EQ(infile::readFile(c.path, text, why, c.max), c.text.has_value()) << why;
    if (c.text) {
      EXPECT_EQ(text, *c.text);
    } else {
      EXPECT_EQ(why, c.why);
    }
  }
  if (::geteuid() != 0) {  // root reads anything
    const auto locked = dir.write("locked.txt", "secret");
    ::chmod(locked.c_str(), 0);
    std::string text, why;
    EXPECT_FALSE(infile::readFile(locked, text, why));
    EXPECT_EQ(why, "Permission denied");
  }
}

TEST(InputFile, JsonFailuresOfEveryKindAreReportedNotThrown) {
  struct Case {
    std::string text;
    bool ok;
    std::string why;
  };
  const std::vector<Case> cases = {
      {R"({"a": [1, 2.5, "x"]})", true, ""},
      {std::string(100, '[') + std::string(100, ']'), true, ""},
      {std::string(101, '[') + std::string(101, ']'), false, "nested deeper than 100 levels"},
      {"[" + std::string(1000000, '{'), false, "nested deeper than 100 levels"},
      {R"(["[[[[", "{{{{"])", true, ""},  // brackets inside strings do not nest
      {R"({"a": 1e400})", false, "not valid JSON: number overflow parsing '1e400'"},
      {R"({"a": -1e400})", false, "number overflow"},
      {R"({"a": 1,})", false, "not valid JSON at byte 9"},
      {"", false, "not valid JSON at byte 1"},
      {"\"\xff\"", false, "not valid JSON"},  // not UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    nlohmann::json j = 7;
    std::string why;
    EXPECT_EQ(infile::parseJson(c.text, j, why), c.ok) << why;
    if (!c.ok) {
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
      EXPECT_TRUE(j.is_null());
    }
  }
}

TEST(InputFile, NumbersConvertOnlyWhenTheyFit) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    double d;
    std::optional<int> asInt;
    std::optional<std::uint64_t> asU64;
  };
  const Case cases[] = {
      {0, 0, 0u},
      {-2147483648.0, std::numeric_limits<int>::min(), std::nullopt},
      {2147483647.0, std::numeric_limits<int>::max(), 2147483647u},
      {2147483648.0, std::nullopt, 2147483648u},
      {1.5, std::nullopt, std::nullopt},
      {1e300, std::nullopt, std::nullopt},
      {-1e300, std::nullopt, std::nullopt},
      {18446744073709551616.0, std::nullopt, std::nullopt},
      {nan, std::nullopt, std::nullopt},
      {inf, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    int i = -7;
    std::uint64_t u = 7;
    EXPECT_EQ(infile::toInteger(c.d, i), c.asInt.has_value());
    if (c.asInt) {
      EXPECT_EQ(i, *c.asInt);
    }
    EXPECT_EQ(infile::toInteger(c.d, u), c.asU64.has_value());
    if (c.asU64) {
      EXPECT_EQ(u, *c.asU64);
    }
  }
  int i = 0;
  EXPECT_FALSE(infile::toInteger(nlohmann::json(18446744073709551615u), i));
  EXPECT_FALSE(infile::toInteger(nlohmann::json(-2147483649LL), i));
  EXPECT_TRUE(infile::toInteger(nlohmann::json(-2147483648LL), i));
  EXPECT_EQ(i, std::numeric_limits<int>::min());

  float f = 0;
  EXPECT_TRUE(infile::toFloat(3.4e38, f));
  EXPECT_FALSE(infile::toFloat(3.5e38, f));
  EXPECT_FALSE(infile::toFloat(-1e39, f));
  EXPECT_FALSE(infile::toFloat(nan, f));
}

// A PNG signature and IHDR chunk for a picture of w x h, with no pixel data after it.
std::vector<std::uint8_t> pngHeader(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (std::uint32_t v : {w, h})
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
  b.insert(b.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
  return b;
}

TEST(ImageHeader, PicturesTooLargeAreRefusedBeforeDecoding) {
  stage::LogCapture log;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"16384 on a side", pngHeader(16384, 16384), "is a 16384x16384 PNG image, larger than 8192 pixels on a side"},
      {"2 GB decoded", pngHeader(8192, 70000), "larger than 8192"},
      {"one side over", pngHeader(8193, 1), "is a 8193x1 PNG image, larger than 8192"},
      {"no pixels", pngHeader(0, 10), "image of no pixels"},
      {"no header", {'G', 'I', 'F', '8', '9', 'a'}, "is not a PNG or JPEG image"},
      {"a JPEG frame of 20000x10", {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 10, 0x4E, 0x20, 3, 1, 0x22, 0}, "20000x10 JPEG"},
      {"a cut JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0, 200}, "is not a PNG or JPEG image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_EQ(stage::Texture::decode(c.bytes.data(), c.bytes.size(), "Sprites/huge.png", error), nullptr);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // The limit is a build setting.
  stage::buildConfig().set("render.maxImageSide", "100");
  std::string error;
  const auto small = pngHeader(101, 10);
  EXPECT_EQ(stage::Texture::decode(small.data(), small.size(), "Sprites/x.png", error), nullptr);
  EXPECT_NE(error.find("larger than 100 pixels on a side (render.maxImageSide)"), std::string::npos) << error;
  stage::buildConfig().clear();
}

// The draw order is that of a stable sort by the keys, whatever changed since the last frame.
TEST(DrawSort, ReusesTheLastOrderAndSortsOnlyWhatChanged) {
  stage::DrawList list;
  auto frame = [&](const std::vector<std::pair<int, float>>& items) {  // (sortingOrder, depth) each
    list.clear();
    for (std::size_t i = 0; i < items.size(); ++i) {
      stage::DrawItem d;
      d.sortingOrder = items[i].first;
      d.depth = items[i].second;
      d.sequence = i % 3;  // ties, so that stability shows
      list.add(std::move(d));
    }
    std::vector<std::pair<std::size_t, std::uint64_t>> expected;  // the stable sort, done here
    std::vector<std::size_t> idx(items.size());
    for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = i;
    std::stable_sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) {
      if (items[a].first != items[b].first) return items[a].first < items[b].first;
      if (items[a].second != items[b].second) return items[a].second > items[b].second;
      return a % 3 < b % 3;
    });
    list.sort();
    ASSERT_EQ(list.items().size(), items.size());
    for (std::size_t k = 0; k < idx.size(); ++k) {
      EXPECT_EQ(list.items()[k].sortingOrder, items[idx[k]].first) << k;
      EXPECT_EQ(list.items()[k].depth, items[idx[k]].second) << k;
      EXPECT_EQ(list.items()[k].sequence >> 20, idx[k] % 3) << k;
    }
  };
  std::vector<std::pair<int, float>> items;
  for (int i = 0; i < 200; ++i) items.push_back({(i * 7) % 5, static_cast<float>((i * 13) % 11)});
  frame(items);
  EXPECT_EQ(list.lastSorted(), 200u);
  frame(items);
  EXPECT_EQ(list.lastSorted(), 0u) << "an unchanged frame sorts nothing";
  items[17] = {-3, 0};
  items[150].second = 99;
  frame(items);
  EXPECT_EQ(list.lastSorted(), 2u);
  items.push_back({1, 1});
  frame(items);
  EXPECT_EQ(list.lastSorted(), 1u);
  items.erase(items.begin());
  frame(items);  // every later item moved up one index: all count as changed, the order is still right
  items.resize(3);
  frame(items);
}

}  // namespace
