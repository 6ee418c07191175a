// Fonts and text on the packaged fonts: asset names, rasterised runs and their cache, layout
// (alignment, wrapping, line spacing) measured by the boxes of the drawn items, rich text.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render/font.h"
#include "engine/render/render_system.h"
#include "engine/ui/canvas.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"
#include "tests/engine/test_components.h"

namespace {

using stage::Color;
using stage::DrawItem;
using stage::DrawList;
using stage::Font;
using stage::Rect;
using stage::TextAnchor;
using stage::TextLayout;
using stage::TextSettings;
using stage::TextSpan;

// The box around the items' vertices.
struct Box {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
};
Box boxOf(const std::vector<DrawItem>& items) {
  Box b;
  for (const DrawItem& item : items)
    for (const auto& v : item.vertices) {
      b.x0 = std::min(b.x0, v.position.x);
      b.y0 = std::min(b.y0, v.position.y);
      b.x1 = std::max(b.x1, v.position.x);
      b.y1 = std::max(b.y1, v.position.y);
    }
  return b;
}

std::vector<DrawItem> itemsOf(const TextLayout& layout) {
  DrawList list;
  stage::addTextItems(list, layout, {}, {});
  return list.items();
}

std::string lineText(const stage::TextLine& line) {
  std::string s;
  for (const auto& r : line.runs) s += r.text;
  return s;
}

std::vector<std::string> linesOf(const TextLayout& layout) {
  std::vector<std::string> out;
  for (const auto& l : layout.lines) out.push_back(lineText(l));
  return out;
}

// A temporary assets folder that holds the packaged fonts.
class TextTest : public stage_test::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    stage::registerUiTypes();
    std::filesystem::create_directory_symlink(std::filesystem::path(STAGE_SOURCE_DIR) / "assets" / "Fonts",
                                              dir.path() / "Fonts");
    font = Font::load("Fonts/Fallback");
    ASSERT_NE(font, nullptr);
  }
  TextSettings settings(int size = 20) {
    TextSettings s;
    s.font = font;
    s.size = size;
    return s;
  }
  float width(const std::string& text, int size = 20, bool bold = false) { return font->measure(text, size, bold).x; }

  std::shared_ptr<Font> font;
};

TEST_F(TextTest, FontAssetsResolveNamesExtensionsAndBoldFaces) {
  dir.write("Broken/Broken.ttf", "this is no font");  // not under Fonts: that links to the packaged folder
  struct Case {
    const char* name;
    bool loads;
    bool boldFace;
    const char* error;
  };
  const Case cases[] = {
      {"Fonts/Chalkboard", true, true, ""},
      {"Fonts/Fallback", true, true, ""},
      {"Fonts/Fallback.ttf", true, true, ""},
      {"Fonts/Chalkboard-Bold", true, false, ""},
      {"Fonts/Missing", false, false, "Fonts/Missing"},
      {"Broken/Broken", false, false, "not a font"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    auto f = stage::Assets::load<Font>(c.name, error);
    ASSERT_EQ(f != nullptr, c.loads) << error;
    if (f) {
      EXPECT_EQ(f->hasBoldFace(), c.boldFace);
      EXPECT_GT(f->lineSkip(20), 15);
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }

  log.clear();
  auto substitute = Font::load("Fonts/Missing");
  ASSERT_NE(substitute, nullptr);
  EXPECT_EQ(substitute->name(), "Fonts/Fallback");
  EXPECT_EQ(log.lines().size(), 1u) << log.dump();
  EXPECT_TRUE(log.contains(stage::LogLevel::Error, "Fonts/Missing"));
}

TEST_F(TextTest, RunsAreWhiteGlyphsWithAlphaCachedByFontSizeBoldAndText) {
  stage::clearTextCache();
  auto hi = font->rasterize("Hi", 24, false);
  ASSERT_NE(hi, nullptr);
  EXPECT_EQ(static_cast<float>(hi->width()), width("Hi", 24));
  EXPECT_EQ(hi->height(), font->height(24));
  int opaque = 0, tinted = 0;
  for (int y = 0; y < hi->height(); ++y)
    for (int x = 0; x < hi->width(); ++x) {
      const Color p = hi->pixel(x, y);
      if (p.a > 0 && (p.r < 1 || p.g < 1 || p.b < 1)) ++tinted;
      if (p.a == 1) ++opaque;
    }
  EXPECT_EQ(tinted, 0) << "glyphs are white; vertex colours tint them";
  EXPECT_GT(opaque, 20);

  EXPECT_EQ(font->rasterize("Hi", 24, false), hi);
  EXPECT_NE(font->rasterize("Hi", 24, true), hi);
  EXPECT_NE(font->rasterize("Hi", 25, false), hi);
  EXPECT_EQ(font->rasterize("", 24, false), nullptr);
  EXPECT_EQ(stage::textCacheEntries(), 3u);

  // Bounded by bytes: the least recently used run goes first.
  stage::clearTextCache();
  auto a = font->rasterize("11", 30, false), b = font->rasterize("22", 30, false), c = font->rasterize("33", 30, false);
  auto bytes = [](const std::shared_ptr<stage::Texture>& t) { return static_cast<std::size_t>(t->width() * t->height() * 4); };
  stage::clearTextCache();
  stage::setTextCacheLimit(bytes(a) + bytes(c));
  a = font->rasterize("11", 30, false);
  b = font->rasterize("22", 30, false);
  EXPECT_EQ(font->rasterize("11", 30, false), a) << "used again: now the most recent";
  const std::weak_ptr<stage::Texture> second = b;
  b.reset();
  const std::size_t aBytes = bytes(a);
  a.reset();
  c = font->rasterize("33", 30, false);
  EXPECT_EQ(stage::textCacheEntries(), 2u);
  EXPECT_LE(stage::textCacheBytes(), aBytes + bytes(c));
  a = font->rasterize("11", 30, false);
  EXPECT_EQ(stage::textCacheEntries(), 2u) << "still cached";
  EXPECT_TRUE(second.expired()) << "the least recently used was dropped";

  // Runs still held (the frame being drawn holds its runs) stay, beyond the bound: only runs no
  // one holds are let go, and a held run is not made again on its next draw.
  stage::clearTextCache();
  stage::setTextCacheLimit(bytes(a));
  a = font->rasterize("11", 30, false);
  b = font->rasterize("22", 30, false);
  c = font->rasterize("33", 30, false);
  EXPECT_EQ(stage::textCacheEntries(), 3u);
  EXPECT_EQ(font->rasterize("11", 30, false), a);
  const std::weak_ptr<stage::Texture> third = c;
  c.reset();
  b.reset();
  font->rasterize("44", 30, false);
  EXPECT_EQ(font->rasterize("11", 30, false), a) << "held: kept";
  EXPECT_TRUE(third.expired()) << "let go once no one held it";
  stage::setTextCacheLimit(stage::kTextCacheLimit);
}

TEST_F(TextTest, TheRunCacheKeepsToItsDefaultBound) {
  // Runs no one holds beyond the bound are let go (the bound is as the process starts).
  auto bytes = [](const std::shared_ptr<stage::Texture>& t) { return static_cast<std::size_t>(t->width() * t->height() * 4); };
  stage::clearTextCache();
  std::size_t made = 0;
  for (int i = 0; made <= 2 * stage::kTextCacheLimit && i < 1000; ++i)
    made += bytes(font->rasterize("run " + std::to_string(i) + " of many words in a long line", 120, false));
  EXPECT_GT(made, 2 * stage::kTextCacheLimit);
  EXPECT_LE(stage::textCacheBytes(), stage::kTextCacheLimit);
  EXPECT_LT(stage::kTextCacheLimit, std::size_t{16} << 20) << "a bound a 64 MB app can afford";
  stage::clearTextCache();
}

TEST_F(TextTest, ACachedRunNoOneHoldsLetsGoOfTheBackendsCopy) {
  stage::clearTextCache();
  auto backend = stage::createOffscreenBackend(64, 32);
  ASSERT_NE(backend, nullptr);
  auto shown = font->rasterize("shown", 20, false), gone = font->rasterize("gone", 20, false);
  DrawList list;
  const stage::Vec2 c[4] = {{0, 0}, {20, 0}, {20, 10}, {0, 10}};
  list.addQuad(shown, c, {0, 0}, {1, 1}, Color::white());
  list.addQuad(gone, c, {0, 0}, {1, 1}, Color::white());
  backend->draw(list, Color::black());
  ASSERT_TRUE(shown->backendHandle && gone->backendHandle);
  const stage::Texture* goneRun = gone.get();
  list.clear();
  gone.reset();  // its text changed: only the cache holds the run
  font->rasterize("next", 20, false);
  EXPECT_EQ(goneRun->backendHandle, nullptr);
  EXPECT_NE(shown->backendHandle, nullptr) << "a run still held keeps its copy";
  EXPECT_EQ(font->rasterize("gone", 20, false).get(), goneRun) << "still cached";
}

TEST_F(TextTest, AlignmentPlacesEachLineAndTheBlockInTheRectangle) {
  const Rect area{10, 20, 400, 200};
  const int skip = font->lineSkip(20), height = font->height(20);
  const float block = static_cast<float>(height + skip);
  for (int a = 0; a < 9; ++a) {
    const auto anchor = static_cast<TextAnchor>(a);
    SCOPED_TRACE("anchor " + std::to_string(a));
    TextSettings s = settings();
    s.alignment = anchor;
    const TextLayout layout = stage::layoutText("Hello\nsheep", s, area);
    ASSERT_EQ(linesOf(layout), (std::vector<std::string>{"Hello", "sheep"}));
    const auto items = itemsOf(layout);
    ASSERT_EQ(items.size(), 2u);
    const Box all = boxOf(items);
    EXPECT_FLOAT_EQ(all.height(), block);
    const float wantTop = area.y + (area.height - block) * stage::anchorY(anchor);
    EXPECT_NEAR(all.y0, wantTop, 1.0f);
    for (const DrawItem& item : items) {
      const Box line = boxOf({item});
      const float wantLeft = area.x + (area.width - line.width()) * stage::anchorX(anchor);
      EXPECT_NEAR(line.x0, wantLeft, 1.0f);
    }
  }
  // Spot checks by hand: flush with the corners and centred.
  TextSettings s = settings();
  s.alignment = TextAnchor::LowerRight;
  Box b = boxOf(itemsOf(stage::layoutText("Hello", s, area)));
  EXPECT_NEAR(b.x1, 410, 1.0f);
  EXPECT_NEAR(b.y1, 220, 1.0f);
  s.alignment = TextAnchor::MiddleCenter;
  b = boxOf(itemsOf(stage::layoutText("Hello", s, area)));
  EXPECT_NEAR((b.x0 + b.x1) / 2, 210, 1.0f);
  EXPECT_NEAR((b.y0 + b.y1) / 2, 120, 1.0f);
}

TEST_F(TextTest, WordsWrapAtSpacesLongWordsBreakAndNewlinesAndSpacingHold) {
  const float w = width("moo moo") + 2;
  TextSettings s = settings();
  TextLayout layout = stage::layoutText("moo moo moo moo moo", s, {0, 0, w, 300});
  EXPECT_EQ(linesOf(layout), (std::vector<std::string>{"moo moo", "moo moo", "moo"}))
      << "no line starts with the space it wrapped at";
  for (const DrawItem& item : itemsOf(layout)) EXPECT_LE(boxOf({item}).width(), w);
  EXPECT_FLOAT_EQ(stage::preferredTextHeight("moo moo moo moo moo", s, w),
                  static_cast<float>(font->height(20) + 2 * font->lineSkip(20)));

  s.wrap = false;
  layout = stage::layoutText("moo moo moo moo moo", s, {0, 0, w, 300});
  ASSERT_EQ(layout.lines.size(), 1u);
  EXPECT_GT(boxOf(itemsOf(layout)).width(), w) << "overflowing text runs past the side";
  EXPECT_FLOAT_EQ(stage::preferredTextWidth("moo moo moo\nmoo", s), width("moo moo moo"));

  s.wrap = true;
  const std::string word = "Twinkletwinklelittlestar";
  const float narrow = width("Twinkle") + 1;
  layout = stage::layoutText(word, s, {0, 0, narrow, 300});
  EXPECT_GE(layout.lines.size(), 3u);
  std::string joined;
  for (const auto& line : layout.lines) {
    EXPECT_LE(line.rect.width, narrow);
    joined += lineText(line);
  }
  EXPECT_EQ(joined, word);

  layout = stage::layoutText("Humpty\n\nDumpty", s, {0, 0, 500, 300});
  ASSERT_EQ(layout.lines.size(), 3u);
  EXPECT_TRUE(layout.lines[1].runs.empty());
  s.lineSpacing = 1.5f;
  layout = stage::layoutText("Humpty\nDumpty", s, {0, 0, 500, 300});
  ASSERT_EQ(layout.lines.size(), 2u);
  EXPECT_FLOAT_EQ(layout.lines[1].rect.y - layout.lines[0].rect.y, std::round(1.5f * static_cast<float>(font->lineSkip(20))));
}

TEST_F(TextTest, BestFitShrinksToTheHeightAndBalancedWrapEvensTheLines) {
  stage::SceneObject* o = world.createObject("Lyric");
  auto* rt = o->addComponent<stage::RectTransform>();
  auto* t = o->addComponent<stage::Text>();
  t->setFont(font);
  t->fontSize = 20;
  t->alignment = TextAnchor::MiddleCenter;
  const float w = width("moo moo moo") + 2;
  rt->sizeDelta = {w, 300};
  auto layout = [&] { return t->layoutIn(stage::uiFrameOf(*o, world.screenSize())); };

  t->text = "moo moo moo moo";
  EXPECT_EQ(linesOf(layout()), (std::vector<std::string>{"moo moo moo", "moo"})) << "plain wrapping";
  t->balancedWrap = true;
  const TextLayout even = layout();
  EXPECT_EQ(linesOf(even), (std::vector<std::string>{"moo moo", "moo moo"})) << "as many lines, evened out";
  for (const auto& line : even.lines) EXPECT_NEAR(line.rect.x + line.rect.width / 2, w / 2, 1) << "still centred";
  t->text = "moo moo";
  EXPECT_EQ(linesOf(layout()), (std::vector<std::string>{"moo moo"})) << "one line stays one line";

  // Six words need two lines at 20 px; the rectangle holds one.
  t->text = "moo moo moo moo moo moo";
  t->balancedWrap = false;
  rt->sizeDelta = {w * 2, static_cast<float>(font->height(20)) + 2};
  EXPECT_EQ(layout().size, 20);
  EXPECT_EQ(layout().lines.size(), 2u);
  t->bestFit = true;
  t->minFontSize = 6;
  const TextLayout fitted = layout();
  EXPECT_LT(fitted.size, 20);
  EXPECT_GE(fitted.size, 6);
  EXPECT_LE(fitted.bounds.height, rt->sizeDelta.y + 0.5f);
  t->minFontSize = 19;
  EXPECT_EQ(layout().size, 19) << "never below the smallest size, even if it overflows";
  t->horizontalOverflow = stage::HorizontalWrapMode::Overflow;
  EXPECT_EQ(layout().size, 20) << "unwrapped text is never shrunk";
}

struct SpanCase {
  const char* what;
  const char* text;
  std::vector<TextSpan> spans;
};

TEST_F(TextTest, RichTextTagsNestAndMalformedOnesStayAsWritten) {
  const Color base{1, 1, 1, 0.5f};
  const Color red{1, 0, 0, 0.5f}, blue{0, 0, 1, 0.5f};
  const SpanCase cases[] = {
      {"bold", "a<b>b</b>c", {{"a", false, base}, {"b", true, base}, {"c", false, base}}},
      {"hex colour", "<color=#ff0000>red</color> plain", {{"red", false, red}, {" plain", false, base}}},
      {"hex with alpha times the base", "<color=#00ff0080>x</color>", {{"x", false, {0, 1, 0, 0.5f * 128 / 255.0f}}}},
      {"named and nested", "<color=blue>x<b>y</b>z</color>", {{"x", false, blue}, {"y", true, blue}, {"z", false, blue}}},
      {"bold in bold", "<b><b>x</b>y</b>", {{"xy", true, base}}},
      {"names ignore case", "<COLOR=Red>x</COLOR>", {{"x", false, red}}},
      {"unclosed", "<b>open", {{"<b>open", false, base}}},
      {"unopened", "close</b>", {{"close</b>", false, base}}},
      {"unknown tag", "<i>x</i>", {{"<i>x</i>", false, base}}},
      {"bad colour", "<color=#zzzzzz>x</color>", {{"<color=#zzzzzz>x</color>", false, base}}},
      {"crossed", "<b><color=red>x</b></color>", {{"<b>", false, base}, {"x</b>", false, red}}},
      {"angle brackets", "a < b > c", {{"a < b > c", false, base}}},
      {"doubled bracket", "<<b>x</b>>", {{"<", false, base}, {"x", true, base}, {">", false, base}}},
  };
  for (const SpanCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = stage::parseRichText(c.text, base);
    ASSERT_EQ(got.size(), c.spans.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.spans[i].text);
      EXPECT_EQ(got[i].bold, c.spans[i].bold) << got[i].text;
      EXPECT_NEAR(got[i].color.r, c.spans[i].color.r, 1e-3f);
      EXPECT_NEAR(got[i].color.g, c.spans[i].color.g, 1e-3f);
      EXPECT_NEAR(got[i].color.b, c.spans[i].color.b, 1e-3f);
      EXPECT_NEAR(got[i].color.a, c.spans[i].color.a, 1e-3f);
    }
  }

  // Drawn: the bold run with the bold face, each run in its colour.
  TextSettings s = settings();
  const TextLayout layout = stage::layoutText("<b>Bold</b> <color=#ff0000>red</color>", s, {0, 0, 500, 100});
  ASSERT_EQ(layout.lines.size(), 1u);
  const auto items = itemsOf(layout);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].texture, font->rasterize("Bold", 20, true));
  EXPECT_GT(width("Bold", 20, true), width("Bold", 20, false)) << "the bold face is wider";
  EXPECT_EQ(items[0].vertices[0].color, Color::white());
  EXPECT_EQ(items[2].vertices[0].color, (Color{1, 0, 0, 1}));
  EXPECT_FLOAT_EQ(boxOf({items[1]}).x0, boxOf({items[0]}).x1) << "runs follow each other";

  s.richText = false;
  EXPECT_EQ(linesOf(stage::layoutText("<b>Bold</b>", s, {0, 0, 500, 100})), std::vector<std::string>{"<b>Bold</b>"});
}

// No fonts in the assets folder at all.
class NoFontsTest : public stage_test::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    stage::registerUiTypes();
  }
};

TEST_F(NoFontsTest, AMissingFallbackLogsOnceAndDrawsNothing) {
  EXPECT_EQ(Font::fallback(), nullptr);
  EXPECT_EQ(Font::fallback(), nullptr);
  const TextLayout layout = stage::layoutText("Baa baa", TextSettings{}, {0, 0, 100, 100});
  EXPECT_EQ(layout.font, nullptr);
  EXPECT_TRUE(layout.lines.empty());

  stage::SceneObject* canvas = world.createObject("Canvas");
  canvas->addComponent<stage::Canvas>();
  stage::SceneObject* label = world.createObject("Label", canvas);
  label->addComponent<stage::RectTransform>();
  label->addComponent<stage::Text>()->text = "Baa baa";
  world.runFrames(2);
  DrawList list;
  stage::ui(world).collect(list, world.screenSize());
  EXPECT_TRUE(list.items().empty());
  EXPECT_EQ(log.count("fallback font"), 1) << log.dump();
}

}  // namespace
