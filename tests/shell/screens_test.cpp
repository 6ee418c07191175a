// Every screen at four window shapes: the world shows the whole design area, every UI element
// and thumbnail lies on the screen, what sits on a card stays on it, and every lyric line (and
// the title between them) fits its box without touching the frame or leaving a word alone.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "demo/demo.h"
#include "engine/render/renderer.h"
#include "engine/physics/collider2d.h"
#include "engine/ui/button.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"
#include "promo/ButtonIconScript.h"
#include "rhyme/readTextFile.h"
#include "tests/scenes/scene_fixture.h"

namespace {

using stage::Rect;
using stage::SceneObject;
using stage::Vec2;

struct Shape {
  const char* name;
  Vec2 size;
};
const Shape kShapes[] = {{"1280x720", {1280, 720}}, {"1024x768", {1024, 768}}, {"2560x1080", {2560, 1080}},
                         {"720x1280", {720, 1280}}};

constexpr float kSlack = 1;  // pixels

Rect boxOf(const std::array<Vec2, 4>& c) {
  float x0 = c[0].x, x1 = x0, y0 = c[0].y, y1 = y0;
  for (Vec2 p : c) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}
bool inside(const Rect& a, const Rect& b, float inset = 0) {
  return a.x >= b.x + inset - kSlack && a.y >= b.y + inset - kSlack && a.xMax() <= b.xMax() - inset + kSlack &&
         a.yMax() <= b.yMax() - inset + kSlack;
}
bool overlap(const Rect& a, const Rect& b) {
  return a.x < b.xMax() && b.x < a.xMax() && a.y < b.yMax() && b.y < a.yMax();
}
std::string str(const Rect& r) {
  std::ostringstream s;
  s << "[" << r.x << ", " << r.y << " " << r.width << "x" << r.height << "]";
  return s.str();
}

struct Screens : scene_test::SceneWorld {
  void SetUp() override {
    rhymes::registerDemoTypes();  // the showcase's own
    SceneWorld::SetUp();
    // The home screen as it looks once the house interstitial has had its turn (tests/promo).
    rhymes::ButtonIconScript::interstitialAdsShown = true;
  }
  Shape shape{};
  Rect screen() const { return {0, 0, shape.size.x, shape.size.y}; }

  void open(const std::string& scene, const Shape& s) {
    shape = s;
    SceneWorld::open(scene, s.size, 10);
  }
  Rect uiRect(const SceneObject& o) const { return boxOf(stage::uiFrameOf(o, shape.size).corners()); }
  // The drawn lines of a text on the screen (its layout runs right and down from the top left).
  Rect glyphs(const stage::Text& t) const {
    const stage::UiFrame f = stage::uiFrameOf(t.object(), shape.size);
    const stage::TextLayout& l = t.layoutIn(f);
    const Rect r = boxOf(f.corners());
    return {r.x + l.bounds.x, r.yMax() - l.bounds.yMax(), l.bounds.width, l.bounds.height};
  }

  void walk(const SceneObject& o, const std::function<void(const SceneObject&)>& f) const {
    if (!o.activeInHierarchy()) return;
    f(o);
    for (const SceneObject* c : o.children()) walk(*c, f);
  }
  void forEachUi(const std::function<void(const SceneObject&)>& f) const {
    for (const SceneObject* r : world.roots())
      walk(*r, [&](const SceneObject& o) {
        if (o.getComponent<stage::RectTransform>()) f(o);
      });
  }
  const SceneObject* cardOf(const SceneObject& o) const {
    for (const SceneObject* p = o.parent(); p; p = p->parent())
      if (p->name() == "Card") return p;
    return nullptr;
  }

  // The checks every screen passes; where names the screen in failures.
  void checkScreen(const std::string& where) {
    SCOPED_TRACE(where + " at " + shape.name);
    const stage::Camera* cam = stage::Camera::main();
    ASSERT_NE(cam, nullptr);
    EXPECT_GE(cam->orthographicSize * 2, 10.8f - 1e-3f) << "the design area's height is cut";
    EXPECT_GE(cam->halfWidth() * 2, 19.2f - 1e-3f) << "the design area's width is cut";
    int elements = 0;
    forEachUi([&](const SceneObject& o) {
      ++elements;
      const Rect r = uiRect(o);
      EXPECT_TRUE(inside(r, screen())) << o.path() << " " << str(r) << " leaves the screen";
      if (const SceneObject* card = cardOf(o)) {
        EXPECT_TRUE(inside(r, uiRect(*card))) << o.path() << " " << str(r) << " leaves its card " << str(uiRect(*card));
      }
      if (const auto* t = o.getComponent<stage::Text>(); t && !t->text.empty()) {
        const Rect g = glyphs(*t);
        EXPECT_TRUE(inside(g, r)) << o.path() << " '" << t->text << "': lines " << str(g) << " overflow " << str(r);
        // The frame of a card is about 40 units wide.
        if (const SceneObject* card = cardOf(o)) {
          EXPECT_TRUE(inside(g, uiRect(*card), 40 * stage::uiFrameOf(o, shape.size).scale))
              << o.path() << " '" << t->text << "' touches its card's frame";
        }
      }
    });
    EXPECT_GT(elements, 0);
  }

  // The lines of the text as laid out now, each as its words.
  std::vector<std::string> lines(const stage::Text& t) const {
    std::vector<std::string> out;
    for (const stage::TextLine& l : t.layoutIn(stage::uiFrameOf(t.object(), shape.size)).lines) {
      std::string s;
      for (const stage::TextRun& r : l.runs) s += r.text;
      out.push_back(s);
    }
    return out;
  }
  // The more-apps buttons down the right edge stay clear of the card beside them.
  void checkClearOfMoreApps(const std::string& cardPath) {
    const SceneObject* card = world.find(cardPath);
    ASSERT_NE(card, nullptr) << cardPath;
    const Rect c = uiRect(*card);
    int buttons = 0;
    forEachUi([&](const SceneObject& o) {
      if (o.name().rfind("MoreAppsButton_", 0) != 0) return;
      ++buttons;
      EXPECT_FALSE(overlap(uiRect(o), c)) << o.path() << " " << str(uiRect(o)) << " over " << cardPath << " " << str(c)
                                          << " at " << shape.name;
    });
    EXPECT_EQ(buttons, 4) << "at " << shape.name;
  }
  // Every app name of the packaged promotions fits the home screen's corner label, and the
  // label its box.
  void checkPromoNames() {
    SCOPED_TRACE(std::string("the promotion corner at ") + shape.name);
    SceneObject* label = world.find("Canvas/XmlCanvas/PromoButton/Label");
    ASSERT_NE(label, nullptr);
    auto* t = label->getComponent<stage::Text>();
    const Rect box = uiRect(*label->parent()), r = uiRect(*label);
    EXPECT_TRUE(inside(r, box)) << str(r) << " leaves " << str(box);
    std::ifstream in(stage::Paths::streamingAssetsDir() / "Promo" / "catalogue.xml");
    std::stringstream xml;
    xml << in.rdbuf();
    const std::string doc = xml.str();
    int names = 0;
    for (std::size_t at = doc.find("<text>"); at != std::string::npos; at = doc.find("<text>", at + 1)) {
      const std::size_t from = at + 6;
      t->text = doc.substr(from, doc.find('<', from) - from);
      ++names;
      const Rect g = glyphs(*t);
      EXPECT_TRUE(inside(g, r)) << "'" << t->text << "': lines " << str(g) << " overflow " << str(r);
      EXPECT_EQ(lines(*t).size(), 1u) << "'" << t->text << "' on one line";
    }
    EXPECT_GT(names, 3);
  }
  void checkLyric(stage::Text& t, const std::string& line) {
    t.text = line;
    const Rect box = uiRect(*t.object().parent());
    const float scale = stage::uiFrameOf(t.object(), shape.size).scale;
    const Rect g = glyphs(t);
    // The box's frame is 30 units at the sides and 20 above and below.
    EXPECT_TRUE(inside(g, {box.x + 30 * scale, box.y + 20 * scale, box.width - 60 * scale, box.height - 40 * scale}))
        << "'" << line << "' " << str(g) << " touches the frame of " << str(box) << " at " << shape.name;
    const auto ls = lines(t);
    if (ls.size() < 2) return;
    for (const std::string& l : ls) {
      EXPECT_NE(l.find_first_of(' ', l.find_first_not_of(' ')), std::string::npos)
          << "'" << line << "' leaves '" << l << "' alone on a line at " << shape.name;
    }
  }
};

TEST_F(Screens, TheShellFitsEveryShape) {
  for (const Shape& s : kShapes) {
    open("HomeScreenScene", s);
    checkScreen("home");
    checkPromoNames();
    world.pressKey(stage::KeyCode::Escape);
    world.runFrames(3);
    ASSERT_NE(world.find("ExitPanel"), nullptr);
    checkScreen("the exit panel");
    {
      // Its dimmed backdrop covers the promotion corner too: a tap there reaches the panel.
      const Rect corner = uiRect(*world.find("Canvas/XmlCanvas/PromoButton"));
      const stage::Graphic* hit = stage::ui(world).hitTest({corner.x + corner.width / 2, corner.y + corner.height / 2});
      ASSERT_NE(hit, nullptr);
      EXPECT_EQ(hit->object().path().rfind("Canvas/ExitPanel", 0), 0u) << hit->object().path() << " at " << s.name;
    }
    world.find("ExitNoButton")->getComponent<stage::Button>()->click();
    world.find("InfoButton")->getComponent<stage::Button>()->click();
    world.runFrames(2);
    auto* wrong = world.find("Canvas/ParentalGatePanel/Card/WrongAnswer")->getComponent<stage::Text>();
    // A key that is not the answer: the sum is at least 2, so 0 and 1 cannot both be right.
    world.find("Key0")->getComponent<stage::Button>()->click();
    world.runFrames(2);
    if (wrong->text.empty()) {
      world.find("Key1")->getComponent<stage::Button>()->click();
      world.runFrames(2);
    }
    ASSERT_EQ(wrong->text, "Wrong Answer. Try Again.");
    checkScreen("the gate");

    open("RhymeSetScene", s);
    checkScreen("the menu");
    const Rect back = uiRect(*world.find("BackButton"));
    const SceneObject* bannerFrame = world.find("Canvas/BannerAds/BottomFrame");
    ASSERT_NE(bannerFrame, nullptr);
    const Rect banner = uiRect(*bannerFrame);
    for (const char* tag : {"button1", "button2", "button3", "button4", "button5"}) {
      SceneObject* thumb = world.findWithTag(tag);
      ASSERT_NE(thumb, nullptr) << tag;
      const Vec2 half = thumb->getComponent<stage::BoxCollider2D>()->size * 0.5f;
      const stage::Vec3 p = thumb->transform().position();
      const Vec2 a = screenOf({p.x - half.x, p.y - half.y}), b = screenOf({p.x + half.x, p.y + half.y});
      const Rect r{a.x, a.y, b.x - a.x, b.y - a.y};
      EXPECT_TRUE(inside(r, screen())) << tag << " " << str(r) << " at " << s.name;
      EXPECT_FALSE(overlap(r, back)) << tag << " under the back button at " << s.name;
      EXPECT_FALSE(overlap(r, banner)) << tag << " " << str(r) << " under the promotion banner " << str(banner) << " at "
                                       << s.name;
    }

    open("CreditScene", s);
    checkScreen("the info panel");
    checkClearOfMoreApps("Canvas/InfoPanel/Card");
    world.find("CreditsButton")->getComponent<stage::Button>()->click();
    world.runFrames(2);
    checkScreen("the credits");
    checkClearOfMoreApps("Canvas/CreditsPanel/Card");
    int backs = 0;
    forEachUi([&](const SceneObject& o) { backs += o.name().find("BackButton") != std::string::npos; });
    EXPECT_EQ(backs, 1) << "one back button on the credits at " << s.name;
  }
}

TEST_F(Screens, TheRhymesAndTheirLyricsFitEveryShape) {
  const std::pair<const char*, const char*> rhymes[] = {{"JackAndJill", "JackAndJill"},
                                                        {"ItsRainingScene", "ItsRaining"},
                                                        {"HumptyDumpty", "HumptyDumpty"},
                                                        {"ItsyBitsySpider", "ItsyBitsySpider"},
                                                        {"BabaBlackSheep", "BabaBlackSheep"}};
  for (const auto& [scene, stem] : rhymes) {
    std::ifstream in(stage::Paths::streamingAssetsDir() / "Lyrics" / (std::string(stem) + ".txt"));
    std::stringstream text;
    text << in.rdbuf();
    const auto lines = rhymes::splitLyricLines(text.str());
    ASSERT_GT(lines.size(), 2u) << stem;
    for (const Shape& s : kShapes) {
      open(scene, s);
      checkScreen(scene);
      auto* song = world.find("Song")->getComponent<rhymes::readTextFile>();
      auto* t = world.find("Canvas/LyricsBox/LyricsText")->getComponent<stage::Text>();
      ASSERT_FALSE(song->restText.empty()) << scene << ": the title shows between the lines";
      EXPECT_EQ(t->text, song->restText) << scene << ": the title shows before the first line";
      checkLyric(*t, song->restText);
      for (const std::string& l : lines)
        if (l.size() > 10) checkLyric(*t, l.substr(10));
    }
  }
}

TEST_F(Screens, ThePlaygroundAndTheShowcaseFitAndLeadHome) {
  for (const char* scene : {"Playground", "Demo"}) {
    for (const Shape& s : kShapes) {
      open(scene, s);
      checkScreen(scene);
    }
    world.find("BackButton")->getComponent<stage::Button>()->click();
    world.runFrames(3);
    EXPECT_EQ(world.activeSceneName(), "HomeScreenScene") << scene << ": the back button";
    open(scene, kShapes[0]);
    world.pressKey(stage::KeyCode::Escape);
    world.runFrames(3);
    EXPECT_EQ(world.activeSceneName(), "HomeScreenScene") << scene << ": the Back key";
  }
}

// Wide and tall windows see more of the home valley, the menu's meadow, the credits' night, the
// rainy garden and the farm, never a second sun, cottage, signpost, moon, house or lane: the
// picture with them is drawn once, and the pieces around it leave no bare clear colour.
TEST_F(Screens, TheBackdropsShowTheirPictureOnceAndFillEveryShape) {
  const Shape shapes[] = {{"1280x720", {1280, 720}},   {"2560x1080", {2560, 1080}}, {"3440x1440", {3440, 1440}},
                          {"7680x2160", {7680, 2160}}, {"7680x1080", {7680, 1080}}, {"720x1280", {720, 1280}}};
  const struct {
    const char* scene;
    std::string picture;
  } screens[] = {{"HomeScreenScene", "/home_bg.png"},  {"HomeScreenVariant", "/home_bg.png"},
                 {"RhymeSetScene", "/menu_bg.png"},     {"CreditScene", "/credits_bg.png"},
                 {"ItsRainingScene", "/ir_bg.png"},     {"BabaBlackSheep", "/bbs_bg.png"}};
  for (const auto& screen : screens)
    for (const Shape& s : shapes) {
      open(screen.scene, s);
      SCOPED_TRACE(std::string(screen.scene) + " at " + s.name);
      const stage::Camera* cam = stage::Camera::main();
      ASSERT_NE(cam, nullptr);
      const stage::Vec3 c = cam->object().transform().position();
      const Rect view{c.x - cam->halfWidth(), c.y - cam->orthographicSize, 2 * cam->halfWidth(), 2 * cam->orthographicSize};
      std::vector<Rect> pieces;
      int pictures = 0;
      for (const stage::SpriteRenderer* r : stage::SpriteRenderer::enabledRenderers()) {
        if (!r->isVisible() || r->object().path().rfind("Background", 0) != 0) continue;
        Vec2 lo, hi;
        ASSERT_TRUE(r->worldBounds(lo, hi)) << r->object().path();
        const Rect b{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
        pieces.push_back(b);
        const std::string& name = r->getSprite()->name;
        const size_t n = screen.picture.size();
        if (name.size() >= n && name.compare(name.size() - n, n, screen.picture) == 0 && overlap(b, view)) ++pictures;
      }
      EXPECT_EQ(pictures, 1) << "copies of the picture on the screen";
      int bare = 0;
      for (int i = 0; i <= 40; ++i)
        for (int j = 0; j <= 20; ++j) {
          const Vec2 p{view.x + view.width * i / 40, view.y + view.height * j / 20};
          bare += std::none_of(pieces.begin(), pieces.end(), [&](const Rect& b) {
            return p.x >= b.x && p.x <= b.xMax() && p.y >= b.y && p.y <= b.yMax();
          });
        }
      EXPECT_EQ(bare, 0) << "points of the view without background";
    }
}

}  // namespace
