// Drawing through a real headless world into SDL's software renderer: placement, tint, draw
// order, flips, rotation, cameras, visibility, screenshots, decoding and sprite assets.
#include <stdlib.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include "pixels.h"

#include "engine/core/describe.h"
#include "engine/core/input_file.h"
#include "engine/core/scene_file.h"
#include "engine/render/camera.h"
#include "engine/render/image_prefetch.h"
#include "engine/render/render_system.h"
#include "engine/render/renderer.h"
#include "tests/engine/test_components.h"

namespace {

using stage::Color;
using stage::SceneObject;
using stage::Sprite;
using stage::SpriteRenderer;
using stage::Texture;
using stage::Vec2;
using stage::Vec3;

// Channels of exactly 0 or 1 become bytes 0 and 255 without rounding, so whatever difference a
// test sees comes from drawing and not from the colour itself.
constexpr Color kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1}, kWhite{1, 1, 1, 1};
// These channels are whole bytes too: 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153, the same as
// #336699. The tests whose scenes bring their own camera write the background that way, so both
// spellings must change together. The blue channel is 1.5 times the green, a ratio the test of
// turned sprites depends on.
constexpr Color kSky{0.2f, 0.4f, 0.6f, 1};  // the camera's background

// The default tolerance is three steps of an 8-bit channel. Alpha is compared like the other
// channels, so a transparent pixel never matches an opaque colour of the same red, green and blue.
bool near(Color a, Color b, float tolerance = 3.0f / 255) { return stage_test::nearColor(a, b, tolerance); }

using Box = stage_test::PixelBox;
// Searches the whole texture. When no pixel matches, count is 0 and the corners keep their start
// values (1 << 30 and -1), so a test for an absent colour has to look at count and not at width()
// or height().
Box boxOf(const Texture& t, Color c) { return stage_test::boxOf(t, c, 3.0f / 255); }

// Gives each caller a texture of its own that is shared from the start. Tests hand it to a sprite
// and can still refill it later to change what is drawn.
std::shared_ptr<Texture> solid(Color c, int w = 100, int h = 100, std::string name = "solid") {
  auto t = std::make_shared<Texture>(w, h, std::move(name));
  t->fill(c);
  return t;
}

// Paints the pixel rectangle [x0, x1) x [y0, y1) (rows from the top).
void paint(Texture& t, int x0, int y0, int x1, int y1, Color c) {
  // The casts cut off the fraction instead of rounding, so a channel of 0.5 would be stored as
  // 127. The colours painted here have channels of 0 and 1, which convert exactly.
  const std::uint8_t rgba[4] = {static_cast<std::uint8_t>(c.r * 255), static_cast<std::uint8_t>(c.g * 255),
                                static_cast<std::uint8_t>(c.b * 255), static_cast<std::uint8_t>(c.a * 255)};
  // Nothing is clipped: the rectangle must lie inside the texture, or the copy writes past the
  // buffer. A pixel starts at byte (y * width + x) * 4, so in a texture 100 wide pixel (10, 2)
  // starts at (200 + 10) * 4 = 840.
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      std::copy(rgba, rgba + 4, &t.pixels()[(static_cast<std::size_t>(y) * static_cast<std::size_t>(t.width()) + static_cast<std::size_t>(x)) * 4]);
  // The bytes were changed in place, behind the texture's back. touch() marks a new revision,
  // without which a backend that had already uploaded the texture could go on drawing the old
  // pixels.
  t.touch();
}

// Left half red, right half green: shows mirroring and rotation.
std::shared_ptr<Texture> halves(int w = 100, int h = 100) {
  // Green goes down first and red covers columns 0 to w / 2 - 1. With an odd width the integer
  // division would leave green one column wider, so the tests use even widths.
  auto t = solid(kGreen, w, h, "halves");
  paint(*t, 0, 0, w / 2, h, kRed);
  return t;
}

// The order is left, top, right, bottom, the same as in the tests' tables of expected boxes.
std::vector<int> corners(const Box& b) { return {b.x0, b.y0, b.x1, b.y1}; }

// Edges inside a texture and edges of turned quads may land a pixel either way.
testing::AssertionResult boxNear(const Box& b, const std::vector<int>& want) {
  // Each corner is judged on its own, with one pixel allowed either way. The expected list must
  // have four entries. A colour that was not found fails by a wide margin, because its corners are
  // still 1 << 30 and -1.
  const std::vector<int> got = corners(b);
  for (std::size_t i = 0; i < 4; ++i)
    if (std::abs(got[i] - want[i]) > 1)
      return testing::AssertionFailure() << "box " << testing::PrintToString(got) << ", expected about "
                                         << testing::PrintToString(want);
  return testing::AssertionSuccess();
}

// A headless world drawing into a 320x180 offscreen surface; the main camera at the origin
// sees 1.8 units of height, so one world unit is 100 pixels and (0, 0) is pixel (160, 90).
class RenderTest : public stage_test::WorldTest {
 protected:
  // Runs before each test. The render types are registered before the scene is built, and a fatal
  // ASSERT in here makes googletest skip the test body, so the tests can use render and camera
  // without checking them for null.
  void SetUp() override {
    WorldTest::SetUp();
    stage::registerRenderTypes();
    // The world is handed ownership of the system, and render is a plain pointer into it that must
    // not be used after the world is gone.
    render = world.addSystem(std::make_unique<stage::RenderSystem>(world, stage::createOffscreenBackend(320, 180)));
    ASSERT_NE(render->backend(), nullptr);
    SceneObject* o = world.createObject("Main Camera");
    o->setTag("MainCamera");
    // The camera stands back at z = -10 so that sprites at the depths used here, from -5 to 5, are
    // in front of it. A test that moves the camera keeps this z.
    o->transform().setPosition({0, 0, -10});
    camera = o->addComponent<stage::Camera>();
    // The size is half the height of the view: 2 * 0.9 = 1.8 units across 180 rows makes 100
    // pixels a unit. Almost every expected box in these tests is worked out from that scale.
    camera->orthographicSize = 0.9f;
    camera->backgroundColor = kSky;
  }

  // Makes an object with one sprite that shows the whole texture. The defaults are a pivot in the
  // middle and 100 pixels per unit, so at the fixture's camera one texel covers one screen pixel,
  // and a 100 x 100 texture at the origin covers columns 110 to 209.
  SpriteRenderer* addSprite(std::shared_ptr<Texture> tex, Vec3 at = {}, std::string name = "sprite") {
    SceneObject* o = world.createObject(std::move(name));
    o->transform().setPosition(at);
    auto* r = o->addComponent<SpriteRenderer>();
    r->setSprite(Sprite::whole(std::move(tex)));
    return r;
  }

  // Steps the world once, which updates the components and draws, then reads the result back. Each
  // call is therefore a frame of its own: counters, logs and components move on by one step as
  // well.
  std::shared_ptr<Texture> frame() {
    world.stepFrame();
    auto shot = render->backend()->readPixels();
    EXPECT_NE(shot, nullptr);
    return shot ? shot : std::make_shared<Texture>(1, 1);
  }

  stage::RenderSystem* render = nullptr;
  // Points at the camera made in SetUp. A test that loads a scene gets that scene's camera instead
  // and must not use this pointer afterwards.
  stage::Camera* camera = nullptr;
};

TEST_F(RenderTest, SolidSpriteCoversItsPixelBoxAndNothingElse) {
  addSprite(solid(kRed));
  auto shot = frame();
  ASSERT_EQ(shot->width(), 320);
  ASSERT_EQ(shot->height(), 180);
  // The sprite is 100 pixels square about (160, 90), so it reaches 50 pixels each way. The right
  // and bottom edges are inclusive, hence 209 and 139 and not 210 and 140.
  Box b = boxOf(*shot, kRed);
  EXPECT_EQ(b.x0, 110);
  EXPECT_EQ(b.y0, 40);
  EXPECT_EQ(b.x1, 209);
  EXPECT_EQ(b.y1, 139);
  EXPECT_EQ(b.count, 100 * 100) << "the box is filled";
  // Together the two counts make up the whole screen: 57600 - 10000 = 47600 pixels of background.
  // A blended edge or a stray pixel would be missing from one of them.
  EXPECT_EQ(boxOf(*shot, kSky).count, 320 * 180 - 100 * 100) << "the rest is the camera's background";
  EXPECT_EQ(world.screenSize(), (Vec2{320, 180})) << "the world learns the output size";
  EXPECT_EQ(render->framesDrawn(), 1u);
}

TEST_F(RenderTest, PivotScaleAndPixelsPerUnitPlaceTheSprite) {
  struct Case {
    const char* what;
    Vec2 pivot;
    float ppu;
    Vec3 scale;
    Vec3 at;
    int x0, y0, x1, y1;
  };
  // The texture is 50 x 50, and world y points up while rows count down. In the last case half a
  // unit of sprite is centred at 160 + 100 = 260 and 90 + 50 = 140, which gives columns 235 to 284
  // and rows 115 to 164. With the pivot at the bottom left, the sprite lies right of and above
  // (160, 90).
  const Case cases[] = {
      {"bottom-left pivot at the origin", {0, 0}, 100, {1, 1, 1}, {0, 0, 0}, 160, 40, 209, 89},
      {"top-right pivot", {1, 1}, 100, {1, 1, 1}, {0, 0, 0}, 110, 90, 159, 139},
      {"50 pixels per unit double it", {0.5f, 0.5f}, 50, {1, 1, 1}, {0, 0, 0}, 110, 40, 209, 139},
      {"scale stretches it", {0.5f, 0.5f}, 100, {2, 1, 1}, {0, 0, 0}, 110, 65, 209, 114},
      {"world position in units", {0.5f, 0.5f}, 100, {1, 1, 1}, {1, -0.5f, 0}, 235, 115, 284, 164},
  };
  auto* r = addSprite(solid(kGreen, 50, 50));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new sprite over the same texture for each case, so no pivot or scale is left over from the
    // case before.
    auto s = Sprite::whole(r->getSprite()->texture);
    s->pivot = c.pivot;
    s->pixelsPerUnit = c.ppu;
    r->setSprite(s);
    r->transform().setLocalScale(c.scale);
    r->transform().setPosition(c.at);
    Box b = boxOf(*frame(), kGreen);
    EXPECT_EQ(b.x0, c.x0);
    EXPECT_EQ(b.y0, c.y0);
    EXPECT_EQ(b.x1, c.x1);
    EXPECT_EQ(b.y1, c.y1);
    // An area equal to the box means the sprite is filled, with no gaps inside matching edges.
    EXPECT_EQ(b.count, b.width() * b.height());
  }
}

TEST_F(RenderTest, TintAndOpacityBlendOverTheBackground) {
  struct Case {
    const char* what;
    Color texel, tint, expected;
  };
  // The expected result of drawing a colour over an opaque one: each channel is weighted by a and
  // 1 - a, and the result is opaque. Red at 0.5 over the sky gives (0.6, 0.2, 0.3). Green at a
  // texel alpha of 0.5 times a tint alpha of 0.5 counts for 0.25 and gives (0.15, 0.55, 0.45).
  auto mix = [](Color top, Color under, float a) {
    return Color{top.r * a + under.r * (1 - a), top.g * a + under.g * (1 - a), top.b * a + under.b * (1 - a), 1};
  };
  const Case cases[] = {
      {"white tinted red", kWhite, kRed, kRed},
      {"tint multiplies the texel", {1, 0.5f, 1, 1}, {0.5f, 1, 1, 1}, {0.5f, 0.5f, 1, 1}},
      {"half opacity", kWhite, {1, 0, 0, 0.5f}, mix(kRed, kSky, 0.5f)},
      {"texel alpha times tint alpha", {0, 1, 0, 0.5f}, {1, 1, 1, 0.5f}, mix(kGreen, kSky, 0.25f)},
      {"fully transparent", kWhite, {1, 1, 1, 0}, kSky},
  };
  auto* r = addSprite(solid(kWhite));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Refills the texture the sprite already uses, so each case also depends on the changed pixels
    // reaching the backend again.
    r->getSprite()->texture->fill(c.texel);
    r->color = c.tint;
    auto shot = frame();
    // One step more than the usual tolerance, since multiplying by the tint and blending can each
    // round. The centre and a corner are both checked because a tint has to reach the edge of the
    // sprite.
    EXPECT_TRUE(near(shot->pixel(160, 90), c.expected, 4.0f / 255)) << testing::PrintToString(shot->pixel(160, 90));
    EXPECT_TRUE(near(shot->pixel(110, 40), c.expected, 4.0f / 255)) << "corner";
    // Column 109 is the first one left of the sprite, which starts at 110. It must stay background
    // whatever the tint is.
    EXPECT_TRUE(near(shot->pixel(109, 40), kSky)) << "outside";
  }
}

TEST_F(RenderTest, SortingOrderBeatsQueueBeatsDepthBeatsCreationOrder) {
  // The sort keys of one sprite. With noMaterials set, queue is not used at all, because the
  // renderer is left without a material to carry it.
  struct Keys {
    int sortingOrder = 0;
    int queue = 3000;
    float z = 0;
    bool noMaterials = false;
  };
  struct Case {
    const char* what;
    Keys first, second;  // created in this order; first is red, second green
    Color onTop;
    bool reenableFirst = false;
  };
  // Each case that tests a key lets the lesser keys favour the other sprite. In the first, red has
  // the higher sorting order while green has the higher queue and the smaller z, so red on top can
  // come from the sorting order alone. In the last, red must count as more than 2999: on a tie the
  // later, green sprite would win.
  const Case cases[] = {
      {"higher sorting order wins over queue and depth", {1, 3000, 5}, {0, 4000, -5}, kRed},
      {"higher queue wins over depth", {0, 3100, 5}, {0, 3000, -5}, kRed},
      {"nearer (smaller z) wins over creation order", {0, 3000, -1}, {0, 3000, 0}, kRed},
      {"equal keys: the later object is on top", {}, {}, kGreen},
      {"equal keys: creation order, not enable order", {}, {}, kGreen, true},
      {"no materials is queue 3000", {0, 0, 0, true}, {0, 2999, 0}, kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpriteRenderer* made[2] = {addSprite(solid(kRed), {0, 0, c.first.z}, "first"),
                               addSprite(solid(kGreen), {0, 0, c.second.z}, "second")};
    const Keys* keys[2] = {&c.first, &c.second};
    for (int i = 0; i < 2; ++i) {
      made[i]->sortingOrder = keys[i]->sortingOrder;
      // An empty list is not the same as a material with queue 0. It stands for the default queue
      // of 3000.
      if (keys[i]->noMaterials) made[i]->materials.clear();
      else made[i]->materials = {{"m", keys[i]->queue}};
    }
    // Switching the first sprite off and on makes it the last one enabled. Drawing in the order of
    // enabling would now put red on top, and the case expects green.
    if (c.reenableFirst) {
      made[0]->setEnabled(false);
      made[0]->setEnabled(true);
    }
    auto shot = frame();
    EXPECT_TRUE(near(shot->pixel(160, 90), c.onTop)) << testing::PrintToString(shot->pixel(160, 90));
    // The pair has to be gone before the next case, or its sprites would be drawn among the new
    // ones. The extra step gives the world a frame to finish the removal.
    for (auto* r : made) world.destroy(r->gameObject());
    world.stepFrame();
  }
}

TEST_F(RenderTest, FlipsMirrorAboutThePivot) {
  struct Case {
    const char* what;
    bool flipX, flipY;
    Vec2 pivot;
    std::vector<int> red, green;  // boxes x0, y0, x1, y1
  };
  // 100 x 50 pixels: red on the left, green on the right.
  const Case cases[] = {
      {"unflipped", false, false, {0.5f, 0.5f}, {110, 65, 159, 114}, {160, 65, 209, 114}},
      {"flipX swaps the halves", true, false, {0.5f, 0.5f}, {160, 65, 209, 114}, {110, 65, 159, 114}},
      {"flipY keeps the halves", false, true, {0.5f, 0.5f}, {110, 65, 159, 114}, {160, 65, 209, 114}},
      {"flipX about a left pivot", true, false, {0, 0.5f}, {110, 65, 159, 114}, {60, 65, 109, 114}},
      {"flipY about a bottom pivot", false, true, {0.5f, 0}, {110, 90, 159, 139}, {160, 90, 209, 139}},
  };
  // Example for the left pivot: unflipped, the picture would cover columns 160 to 259 with red
  // next to the pivot. Mirrored about column 160 it covers 60 to 159, and red is still next to the
  // pivot at 110 to 159. With the bottom pivot and flipY, rows 40 to 89 become 90 to 139 in the
  // same way.
  auto tex = halves(100, 50);
  auto* r = addSprite(tex);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = Sprite::whole(tex);
    s->pivot = c.pivot;
    r->setSprite(s);
    r->flipX = c.flipX;
    r->flipY = c.flipY;
    auto shot = frame();
    EXPECT_TRUE(boxNear(boxOf(*shot, kRed), c.red));
    EXPECT_TRUE(boxNear(boxOf(*shot, kGreen), c.green));
  }
  // A texture whose top differs from its bottom shows flipY.
  auto topBottom = solid(kGreen, 100, 100, "topBottom");
  // Halves side by side look the same upside down, so this texture is split across instead. Drawn
  // over rows 40 to 139 and flipped, its red top half lands on rows 90 to 139, where pixel (160,
  // 130) is looked up.
  paint(*topBottom, 0, 0, 100, 50, kRed);
  r->setSprite(Sprite::whole(topBottom));
  r->flipX = false;
  r->flipY = true;
  auto shot = frame();
  EXPECT_TRUE(near(shot->pixel(160, 130), kRed)) << "the red top is drawn at the bottom";
  EXPECT_TRUE(near(shot->pixel(160, 50), kGreen));
}

TEST_F(RenderTest, RotationIsCounterClockwiseInDegrees) {
  auto* r = addSprite(halves(100, 50));  // 1 x 0.5 units: red left, green right
  // The quarter turn makes 100 x 50 pixels into 50 x 100, centred on (160, 90): columns 135 to 184
  // and rows 40 to 139.
  r->transform().setRotation(90);
  auto shot = frame();
  Box red = boxOf(*shot, kRed), green = boxOf(*shot, kGreen);
  // Turned a quarter counter-clockwise: the left half points down (larger screen y).
  EXPECT_TRUE(boxNear(red, {135, 90, 184, 139}));
  EXPECT_TRUE(boxNear(green, {135, 40, 184, 89}));
  // The boxes may be a pixel off, but the two areas together must be exact: the turn may neither
  // lose pixels nor add any at the seam.
  EXPECT_EQ(red.count + green.count, 50 * 100);

  // A rotated parent turns the child about the parent.
  SceneObject* parent = world.createObject("parent");
  parent->transform().setRotation(90);
  r->transform().setRotation(0);
  // With false the child keeps its local rotation of 0, so it takes over the parent's quarter
  // turn. Keeping its place in the world instead would leave the picture lying flat.
  r->gameObject()->setParent(parent, false);
  // The parent turns the offset (0.5, 0) into (0, 0.5), which puts the child's centre at row 90 -
  // 50 = 40. It then spans rows -10 to 89, and the 10 rows above the screen are lost from the
  // green half.
  r->transform().setLocalPosition({0.5f, 0, 0});
  shot = frame();
  // The child sits half a unit above the parent; its upper (green) half is cut by the top edge.
  EXPECT_TRUE(boxNear(boxOf(*shot, kRed), {135, 40, 184, 89}));
  EXPECT_TRUE(boxNear(boxOf(*shot, kGreen), {135, 0, 184, 39}));
}

TEST_F(RenderTest, TurnedSpritesKeepTheirAreaTintAndAtlasNeighbours) {
  // An atlas: the sprite is its red left half; the blue right half must never show.
  auto atlas = solid(kBlue, 64, 32, "atlas");
  paint(*atlas, 0, 0, 32, 32, kRed);
  SceneObject* o = world.createObject("turned");
  auto* r = o->addComponent<SpriteRenderer>();
  auto sprite = Sprite::whole(atlas);
  sprite->w = 32;
  // 32 texels at 50 per unit are 0.64 units, and at 100 screen pixels a unit that is 64 pixels a
  // side.
  sprite->pixelsPerUnit = 50;  // 64 pixels on screen
  r->setSprite(sprite);
  struct Case {
    float degrees;
    Color tint, centre;
  };
  // The centre is the texel times the tint, laid over the sky where the tint is not opaque: 0.5 of
  // red over (0.2, 0.4, 0.6) is (0.6, 0.2, 0.3). The angles include both directions, a steep turn
  // and a plain quarter turn.
  const Case cases[] = {
      {30, kWhite, kRed},
      {45, {0.5f, 1, 1, 1}, {0.5f, 0, 0, 1}},
      {-70, {1, 1, 1, 0.5f}, {0.6f, 0.2f, 0.3f, 1}},  // half of red over the sky
      {90, kWhite, kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    o->transform().setRotation(c.degrees);
    r->color = c.tint;
    auto shot = frame();
    EXPECT_TRUE(near(shot->pixel(160, 90), c.centre, 4.0f / 255)) << testing::PrintToString(shot->pixel(160, 90));
    // Three counts over the whole frame: pixels with the full colour of the sprite, pixels that
    // differ from the sky at all, and pixels holding blue from the other half of the atlas.
    int solidInside = 0, touched = 0, bled = 0;
    for (int y = 0; y < shot->height(); ++y)
      for (int x = 0; x < shot->width(); ++x) {
        const Color p = shot->pixel(x, y);
        solidInside += near(p, c.centre, 4.0f / 255);
        // The tolerance is tighter here than for the centre colour so that faintly covered edge
        // pixels count as touched as well.
        touched += !near(p, kSky, 2.0f / 255);
        // Laying red over the sky scales green and blue alike, so their ratio stays 1.5. At (0.6,
        // 0.2, 0.3), 0.3 is not above 0.33. Half of blue over the sky would be (0.1, 0.2, 0.8),
        // and 0.8 is. The 0.03 absorbs rounding in dark pixels.
        bled += p.b > 1.5f * p.g + 0.03f;  // red over the sky keeps b = 1.5 g; blue raises it
      }
    // 64 x 64 = 4096 pixels of area; edge pixels are shared with the sky.
    EXPECT_GT(solidInside, 4096 - 300);
    // The outline of the sprite is 4 * 64 = 256 pixels long, which is why about 300 may be missing
    // from the solid area or added to the touched one. More than 4096 solid pixels would mean the
    // sprite had grown.
    EXPECT_LE(solidInside, 4096);
    EXPECT_GE(touched, 4096);
    EXPECT_LT(touched, 4096 + 300);
    EXPECT_EQ(bled, 0) << "the atlas's blue half leaked in";
  }
}

TEST_F(RenderTest, LargePicturesDrawnSmallerAndMirroredLandWhereTheyShould) {
  // 800 x 400 texels, more than the 320 x 180 output: held at the size drawn. Made in memory,
  // and read from a file (decoded at the size drawn, its full-size pixels never held).
  auto made = halves(800, 400);
  std::string error;
  ASSERT_TRUE(made->savePng(dir.path() / "wide.png", error)) << error;
  // Both passes draw the same picture with the same expectations. They differ in whether the
  // texture can be read again from a file, and so in whether it may let its pixels go.
  for (const bool fromFile : {false, true}) {
  SCOPED_TRACE(fromFile ? "from a file" : "made in memory");
  auto tex = fromFile ? Texture::load(dir.path() / "wide.png", error) : made;
  ASSERT_TRUE(tex) << error;
  auto* r = addSprite(tex);
  struct Case {
    float scale;
    bool flip;
    std::vector<int> red, green;  // boxes on screen
  };
  // At full scale the picture would be 800 x 400 pixels. A scale of 0.25 makes it 200 x 100,
  // columns 60 to 259 and rows 40 to 139. At 0.5 it is 400 x 200, which hangs over the screen on
  // all four sides, so the boxes end at the screen's edges. The order matters: small sizes come
  // before a larger one.
  const Case cases[] = {
      {0.25f, false, {60, 40, 159, 139}, {160, 40, 259, 139}},
      {0.25f, true, {160, 40, 259, 139}, {60, 40, 159, 139}},
      {0.125f, false, {110, 65, 159, 114}, {160, 65, 209, 114}},
      {0.5f, false, {0, 0, 159, 179}, {160, 0, 319, 179}},  // larger again: made again, cut to the output
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale << (c.flip ? " flipped" : ""));
    r->transform().setLocalScale({c.scale, c.scale, 1});
    r->flipX = c.flip;
    auto shot = frame();
    EXPECT_TRUE(boxNear(boxOf(*shot, kRed), c.red));
    EXPECT_TRUE(boxNear(boxOf(*shot, kGreen), c.green));
    EXPECT_TRUE(near(shot->pixel(c.red[0] + 2, 90), kRed) && near(shot->pixel(c.green[2] - 2, 90), kGreen));
    // Held at the size drawn: the halves meet sharply, not smeared by stretching.
    const int seam = c.flip ? c.green[2] : c.red[2];
    // In each case the halves meet between columns 159 and 160, mirrored or not. Both pixels must
    // have their pure colour, which a small copy stretched to a larger size would fail.
    const Color left = c.flip ? kGreen : kRed, right = c.flip ? kRed : kGreen;
    EXPECT_TRUE(near(shot->pixel(seam, 90), left) && near(shot->pixel(seam + 1, 90), right))
        << testing::PrintToString(shot->pixel(seam, 90)) << testing::PrintToString(shot->pixel(seam + 1, 90));
    // Only the pass that reads from a file can expect this: a picture made in memory has no other
    // source and has to keep its pixels.
    if (fromFile) {
      EXPECT_FALSE(tex->pixelsHeld());
    }
  }
  // The next pass adds a sprite of its own, and this one would still be drawn along with it.
  world.destroy(r->gameObject());
  world.stepFrame();
  }
  EXPECT_EQ(errorLines(), 0);
}

TEST_F(RenderTest, CameraPositionAndSizeMoveTheView) {
  addSprite(solid(kRed));
  // Half a unit is 50 pixels, so the sprite's columns 110 to 209 become 60 to 159.
  camera->transform().setPosition({0.5f, 0, -10});
  Box b = boxOf(*frame(), kRed);
  EXPECT_EQ(b.x0, 60) << "a camera moved right shifts the sprite left";
  EXPECT_EQ(b.x1, 159);
  // Lowering the camera by 0.25 units raises the picture by 25 pixels, from row 40 to row 15. The
  // x position returns to 0 at the same time, which brings the left edge back to 110.
  camera->transform().setPosition({0, -0.25f, -10});
  b = boxOf(*frame(), kRed);
  EXPECT_EQ(b.y0, 15) << "a camera moved down shifts the sprite up";
  EXPECT_EQ(b.x0, 110);
  camera->transform().setPosition({0, 0, -10});
  // A half height of 1.8 shows 3.6 units on 180 rows, so a unit is 50 pixels and the sprite covers
  // 135 to 184 and 65 to 114.
  camera->orthographicSize = 1.8f;
  b = boxOf(*frame(), kRed);
  EXPECT_EQ(corners(b), (std::vector<int>{135, 65, 184, 114})) << "twice the view, half the size";
}

TEST_F(RenderTest, EveryAspectRatioKeepsTheViewHeight) {
  struct Case {
    int w, h;
  };
  const Case cases[] = {{320, 180}, {180, 180}, {640, 180}, {240, 360}, {90, 360}};
  addSprite(solid(kRed));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    // The camera and the sprite stay as they are while the output changes its shape under them.
    // Only the height of the output may decide the sprite's size.
    render->setBackend(stage::createOffscreenBackend(c.w, c.h));
    auto shot = frame();
    ASSERT_EQ(shot->width(), c.w);
    // A view of 360 rows makes the side 360 * 100 / 180 = 200. On 240 x 360 the sprite covers
    // columns 20 to 219 and starts at row 80. On 90 x 360 it is wider than the screen, and the
    // limits below cut it to columns 0 to 89.
    const int side = c.h * 100 / 180;  // one unit of the 1.8 visible
    Box b = boxOf(*shot, kRed);
    EXPECT_EQ(b.height(), side);
    EXPECT_EQ(b.y0, (c.h - side) / 2);
    // Wider than the screen: cut at the edges, still centred.
    EXPECT_EQ(b.x0, std::max(0, c.w / 2 - side / 2));
    EXPECT_EQ(b.x1, std::min(c.w - 1, c.w / 2 + side / 2 - 1));
    EXPECT_FLOAT_EQ(camera->aspect(), static_cast<float>(c.w) / static_cast<float>(c.h));
  }
}

TEST_F(RenderTest, CameraFitKeepsTheDesignAreaOnEveryShape) {
  // The component adjusts the size of the camera on its own object, so the tests read the result
  // from camera and not from fit.
  auto* fit = camera->gameObject()->addComponent<stage::CameraFit>();
  fit->width = 3.2f;
  fit->height = 1.8f;
  struct Case {
    int w, h;
    float size;  // the orthographic size that shows 3.2 x 1.8 whole
  };
  // The size has to be at least half the height, 0.9, and at least half the width divided by the
  // aspect ratio. On 240 x 180 the width decides: 1.6 / (4 / 3) = 1.2. On 640 x 180 it would need
  // just 0.45, so the height decides and more is shown at the sides.
  const Case cases[] = {{320, 180, 0.9f}, {640, 180, 0.9f}, {240, 180, 1.2f}, {180, 320, 1.6f * 320 / 180}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    render->setBackend(stage::createOffscreenBackend(c.w, c.h));
    frame();
    frame();  // the first frame learns the output size
    EXPECT_NEAR(camera->orthographicSize, c.size, 1e-4f);
    EXPECT_GE(camera->halfWidth() * 2, 3.2f - 1e-4f);
    EXPECT_GE(camera->orthographicSize * 2, 1.8f - 1e-4f);
  }
  // A size that cannot be fitted must leave the camera as it was. Two frames are drawn so that a
  // message repeated each frame would show up as a count of 2.
  fit->width = 0;
  const float before = camera->orthographicSize;
  frame();
  frame();
  EXPECT_EQ(camera->orthographicSize, before);
  EXPECT_EQ(log.count("width and height must be positive"), 1) << log.dump();
}

TEST_F(RenderTest, MirroredSpritesPartlyOffTheScreenDrawTheirVisiblePart) {
  // 1 x 0.5 units, red left and green right, mirrored: green left. Its left fifth is off the
  // left edge; a second copy hangs off the bottom right corner.
  auto* r = addSprite(halves(100, 50), {-1.3f, 0, 0});
  r->flipX = true;
  auto* corner = addSprite(halves(100, 50), {1.5f, -0.8f, 0}, "corner");
  corner->flipX = true;
  auto shot = frame();
  // The first spans x -20..79 (green 0..29 on screen), y 65..114; the corner one x 260..359,
  // y 145..194, cut at 319 and 179.
  EXPECT_TRUE(boxNear(boxOf(*shot, kGreen), {0, 65, 309, 179}));
  // Each box takes in both sprites, since the search covers the whole screen: red starts at column
  // 30 with the first sprite and ends at column 319 with the one in the corner.
  EXPECT_TRUE(boxNear(boxOf(*shot, kRed), {30, 65, 319, 179}));
  // The halves meet within a pixel of where they would uncut (texture coordinates are cut too).
  EXPECT_NEAR(boxOf(*shot, kGreen).count, 30 * 50 + 50 * 35, 50 + 35);
  // In the first sprite red has 50 columns of 50 rows. In the corner columns 310 to 319 are left
  // of it, over 35 rows. The allowance is one column of each sprite, 50 + 35 pixels, for a seam
  // that lands beside its exact place.
  EXPECT_NEAR(boxOf(*shot, kRed).count, 50 * 50 + 10 * 35, 50 + 35);
  // The sum has no allowance: wherever the seams fall, the visible parts of 80 x 50 and 60 x 35
  // pixels must be filled completely.
  EXPECT_EQ(boxOf(*shot, kGreen).count + boxOf(*shot, kRed).count, 80 * 50 + 60 * 35);
  EXPECT_TRUE(near(shot->pixel(10, 90), kGreen));
  EXPECT_TRUE(near(shot->pixel(60, 90), kRed));
  EXPECT_TRUE(near(shot->pixel(280, 170), kGreen));
  EXPECT_TRUE(near(shot->pixel(315, 170), kRed));

  // A big picture mostly past the right edge of a wide output (the software renderer read
  // outside memory here).
  world.destroy(corner->gameObject());
  render->setBackend(stage::createOffscreenBackend(2560, 1080));
  // A half height of 5.4 on 1080 rows keeps 100 pixels a unit. The picture's centre is then at
  // column 1280 + 1920 = 3200 and its left edge at 2240, so 320 of its 1920 columns are visible.
  // It is still mirrored, which makes column 2500 green.
  camera->orthographicSize = 5.4f;
  r->setSprite(Sprite::whole(halves(1920, 1080)));
  r->transform().setPosition({19.2f, 0, 0});
  frame();
  shot = frame();
  EXPECT_TRUE(near(shot->pixel(2500, 540), kGreen));
}

TEST_F(RenderTest, SpritesBetweenPixelsAreDrawnWholeToTheNearestPixel) {
  addSprite(solid(kRed), {0.0033f, 0.0047f, 0});  // a third and a half of a pixel off the grid
  // Spread over fractions of a pixel, the edges would blend with the sky and drop out of the
  // count. A full 100 x 100 shows that the whole quad was moved to the grid and kept its size.
  const Box b = boxOf(*frame(), kRed);
  EXPECT_EQ(b.width(), 100);
  EXPECT_EQ(b.height(), 100);
  EXPECT_EQ(b.count, 100 * 100);
  EXPECT_EQ(log.count("refused"), 0) << log.dump();
}

TEST_F(RenderTest, OnlyVisibleRenderersAreDrawn) {
  SceneObject* parent = world.createObject("parent");
  auto* r = addSprite(solid(kRed));
  r->gameObject()->setParent(parent);
  struct Case {
    const char* what;
    bool enabled, active, parentActive, drawn;
  };
  // The renderer's own switch, its object and the parent are turned off one at a time, and each
  // alone must hide the sprite. The last row turns everything on again to show that nothing stays
  // hidden.
  const Case cases[] = {
      {"visible", true, true, true, true},
      {"renderer disabled", false, true, true, false},
      {"object inactive", true, false, true, false},
      {"parent inactive", true, true, false, false},
      {"visible again", true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    r->setEnabled(c.enabled);
    r->gameObject()->setActive(c.active);
    parent->setActive(c.parentActive);
    // What the renderer says of itself has to agree with what reaches the screen in the frame
    // after it.
    EXPECT_EQ(r->isVisible(), c.drawn);
    EXPECT_EQ(boxOf(*frame(), kRed).count, c.drawn ? 100 * 100 : 0);
  }

  // Destroyed in update: no longer drawn in that very frame.
  struct Killer : stage::Component {
    // The object to destroy at the next update. It is cleared right after use, because the
    // component goes on updating and must not pass on a pointer to an object that is gone.
    SceneObject* victim = nullptr;
    void update() override {
      if (victim) world().destroy(victim);
      victim = nullptr;
    }
  };
  world.createObject("killer")->addComponent<Killer>()->victim = r->gameObject();
  EXPECT_EQ(boxOf(*frame(), kRed).count, 0);
  // The test has a single sprite, so any entry left in the registry would be a pointer to a
  // destroyed renderer.
  EXPECT_EQ(SpriteRenderer::enabledRenderers().size(), 0u) << "left the registry when it went";
}

TEST_F(RenderTest, ContributorsAddWorldItemsAndTheGuiPassDrawsOnTop) {
  // Untextured quads: a blue one in the world layer under everything, and a green GUI one.
  struct Overlay : stage::DrawContributor {
    int worldCalls = 0, guiCalls = 0;
    // Adds a strip over the full height of the screen, given in pixels and not in world units. The
    // callers finish with the returned item before adding another, so they do not depend on it
    // staying in place while the list grows.
    stage::DrawItem& quad(stage::DrawList& list, int layer, Color c, float x0, float x1) {
      const Vec2 at[4] = {{x0, 0}, {x1, 0}, {x1, 180}, {x0, 180}};
      stage::DrawItem& item = list.addQuad(nullptr, at, {0, 0}, {1, 1}, c);
      item.layer = layer;
      return item;
    }
    void collect(stage::DrawList& list, Vec2) override {
      ++worldCalls;
      // The low sorting order puts this quad under the sprite, although it covers the whole
      // screen. The camera's background is no longer seen anywhere.
      quad(list, stage::kLayerWorld, kBlue, 0, 320).sortingOrder = -100;
      quad(list, stage::kLayerCanvasBase, kWhite, 0, 20);
      quad(list, stage::kLayerCanvasBase, kRed, 0, 320).indices = {0, 1, 9};  // broken: skipped
    }
    void collectGui(stage::DrawList& list, Vec2) override {
      ++guiCalls;
      stage::DrawItem& clipped = quad(list, stage::kLayerGui, kGreen, 150, 170);
      // The clip rectangle cuts the strip of columns 150 to 169 down to rows 80 to 99, so 20 * 20
      // = 400 green pixels remain.
      clipped.clipX = 150;
      clipped.clipY = 80;
      clipped.clipW = 20;
      clipped.clipH = 20;
      quad(list, stage::kLayerGui, kWhite, 300, 310);  // unclipped again
    }
  } overlay;
  auto* s = addSprite(solid(kRed));
  s->sortingOrder = 5000;  // still under the canvas layer
  render->addContributor(&overlay);
  auto shot = frame();
  EXPECT_TRUE(near(shot->pixel(5, 5), kWhite)) << "canvas layer";
  EXPECT_TRUE(near(shot->pixel(60, 5), kBlue)) << "world item replaced the background";
  EXPECT_TRUE(near(shot->pixel(120, 90), kRed)) << "sprite over the low world item";
  EXPECT_TRUE(near(shot->pixel(160, 90), kGreen)) << "GUI on top, the frame kept under it";
  EXPECT_EQ(boxOf(*shot, kGreen).count, 20 * 20) << "cut by its clip rectangle";
  // Rows 1 and 178 lie far outside the clip rectangle of the item before. A clip left set in the
  // renderer would hide this strip.
  EXPECT_TRUE(near(shot->pixel(305, 1), kWhite) && near(shot->pixel(305, 178), kWhite)) << "the next item is not clipped";
  EXPECT_TRUE(near(shot->pixel(10, 90), kWhite));
  EXPECT_EQ(overlay.worldCalls, 1);
  EXPECT_EQ(overlay.guiCalls, 1);
  // The item with the broken indices is counted too: it is refused when it is drawn, not when it
  // is collected. The two GUI quads are not part of this list.
  EXPECT_EQ(render->lastFrame().items().size(), 4u) << "the world list: three items and the sprite";
  frame();
  // Two frames have been drawn by now and the broken item was offered in both, but it is reported
  // once.
  EXPECT_EQ(log.count("A draw item was refused"), 1) << log.dump();

  // The world lives in the fixture and outlasts this function, while overlay is a local variable.
  // It has to be taken out before the function ends, or the render system would keep a pointer to
  // a dead object.
  render->removeContributor(&overlay);
  shot = frame();
  EXPECT_TRUE(near(shot->pixel(5, 5), kSky));
  EXPECT_EQ(overlay.worldCalls, 2);
}

TEST_F(RenderTest, WithoutAMainCameraOnlyTheGuiIsDrawnAndThatIsLoggedOnce) {
  struct Gui : stage::DrawContributor {
    void collect(stage::DrawList&, Vec2) override {}
    void collectGui(stage::DrawList& list, Vec2) override {
      const Vec2 c[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
      list.addQuad(nullptr, c, {0, 0}, {1, 1}, kGreen).layer = stage::kLayerGui;
    }
  } gui;
  render->addContributor(&gui);
  addSprite(solid(kRed));
  // An inactive object does not count as the main camera, although it still exists and keeps its
  // tag.
  camera->gameObject()->setActive(false);
  std::shared_ptr<Texture> shot;
  // Three frames without a camera must lead to one message, and what is checked below is the last
  // of them.
  for (int i = 0; i < 3; ++i) shot = frame();
  EXPECT_EQ(log.count("No main camera: the world is not drawn"), 1) << log.dump();
  EXPECT_EQ(boxOf(*shot, kRed).count, 0);
  // Without a camera there is no background colour to take, so the screen behind the GUI is black.
  EXPECT_TRUE(near(shot->pixel(100, 100), Color::black()));
  EXPECT_EQ(boxOf(*shot, kGreen).count, 100);
  camera->gameObject()->setActive(true);
  EXPECT_EQ(boxOf(*frame(), kRed).count, 100 * 100);
  render->removeContributor(&gui);
}

TEST_F(RenderTest, ScreenshotIsTheFrameWithItsGuiPass) {
  addSprite(halves());
  const auto file = dir.path() / "shots" / "frame.png";
  // Asking only records the wish. The file is written while the next frame is stepped, which is
  // why the frame comes before any check.
  render->requestScreenshot(file);
  world.stepFrame();
  EXPECT_TRUE(log.contains(stage::LogLevel::Info, "Screenshot written to")) << log.dump();
  std::string error;
  auto saved = Texture::load(file, error);
  ASSERT_NE(saved, nullptr) << error;
  auto drawn = render->backend()->readPixels();
  EXPECT_EQ(saved->width(), 320);
  // Nothing has been drawn since the screenshot, so the backend still holds the same frame and the
  // bytes can be compared exactly: PNG loses nothing.
  EXPECT_EQ(saved->pixels(), drawn->pixels());

  world.stepFrame();
  EXPECT_EQ(log.count("Screenshot written"), 1) << "a request is for one frame";

  render->requestScreenshot(dir.path() / "new" / "folders" / "x.png");  // folders are made
  // The earlier request made this folder, so a file cannot be written in its place. Both requests
  // are served in the same frame, and the failing one must not stop the other.
  render->requestScreenshot(dir.path() / "shots");                        // a folder is in the way
  world.stepFrame();
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "new" / "folders" / "x.png"));
  // The count includes the first screenshot: frame.png and x.png make two.
  EXPECT_EQ(log.count("Screenshot written"), 2) << log.dump();
  EXPECT_EQ(log.count("failed"), 1) << log.dump();

  EXPECT_TRUE(render->screenshotNow(dir.path() / "now.png", error)) << error;
  // now.png was just written as a file, so nothing can be created beneath it. This form reports
  // the failure through its result and the error text.
  EXPECT_FALSE(render->screenshotNow(dir.path() / "now.png" / "deeper.png", error));
  EXPECT_FALSE(error.empty());
}

TEST_F(RenderTest, TextureChangesAndBackendSwapsAreDrawnFresh) {
  auto* r = addSprite(solid(kRed));
  EXPECT_EQ(boxOf(*frame(), kRed).count, 100 * 100);
  r->getSprite()->texture->fill(kGreen);  // fill() touches the texture
  EXPECT_EQ(boxOf(*frame(), kGreen).count, 100 * 100) << "a new revision is uploaded again";
  // Backends come and go while the texture keeps its cache slot; each new one draws it, even
  // one made where the freed one lived.
  for (int i = 0; i < 3; ++i) {
    // The old backend is freed before the new one is made, so the new one may get the same
    // address. A texture that recognised its backend by address alone would take its old upload
    // for a valid one and draw nothing useful.
    render->setBackend(nullptr);
    render->setBackend(stage::createOffscreenBackend(320, 180));
    EXPECT_EQ(boxOf(*frame(), kGreen).count, 100 * 100) << i;
  }
  // The texture outlives the backend that cached it.
  auto keep = r->getSprite()->texture;
  // From here on the texture has no backend. The references are dropped one after the other, and
  // its clean-up must not reach for the backend that once held its copy.
  render->setBackend(nullptr);
  world.stepFrame();
  keep.reset();
  r->setSprite(nullptr);
  EXPECT_FALSE(r->getSprite());
}

TEST_F(RenderTest, WithoutABackendNothingIsDrawn) {
  addSprite(solid(kRed));
  render->setBackend(nullptr);
  // With no backend there is no output size to learn, so a size set by hand has to survive the
  // frame.
  world.setScreenSize({1000, 500});
  world.stepFrame();
  EXPECT_EQ(render->framesDrawn(), 0u);
  EXPECT_EQ(world.screenSize(), (Vec2{1000, 500}));
  // The complaint is looked for without another step: the request is refused as it is made and
  // does not wait for a frame.
  render->requestScreenshot(dir.path() / "never.png");
  EXPECT_TRUE(log.contains(stage::LogLevel::Error, "without a drawing backend")) << log.dump();
  std::string error;
  EXPECT_FALSE(render->screenshotNow(dir.path() / "never.png", error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "never.png"));
}

TEST(TextureTest, PngRoundTripAndUndecodableBytes) {
  stage_test::TempFolder dir;
  Texture t(3, 2, "tiny");
  // Two rows of three pixels, four bytes each. The alphas differ and none is 0, and the channels
  // differ within a pixel, so a swapped channel order or flipped rows would change the comparison.
  const std::vector<std::uint8_t> rgba = {255, 0,   0,   255, 0,  255, 0,  128, 0,  0,   255, 0,
                                          10,  20,  30,  40,  50, 60,  70, 80,  90, 100, 110, 255};
  t.pixels() = rgba;
  t.touch();
  std::string error;
  ASSERT_TRUE(t.savePng(dir.path() / "tiny.png", error)) << error;
  auto back = Texture::load(dir.path() / "tiny.png", error);
  ASSERT_NE(back, nullptr) << error;
  EXPECT_EQ(back->width(), 3);
  EXPECT_EQ(back->height(), 2);
  EXPECT_EQ(back->pixels(), rgba) << "bytes are R, G, B, A, rows top to bottom";
  EXPECT_TRUE(near(back->pixel(1, 0), {0, 1, 0, 128 / 255.0f}));
  // The picture is 3 wide, so column 3 is the first one outside. The answer is clear and not the
  // first pixel of the next row, which comes next in memory.
  EXPECT_EQ(back->pixel(3, 0), Color::clear()) << "outside";

  // JPEG: lossy, so a flat colour is compared within a tolerance.
  auto flat = solid({0.2f, 0.6f, 0.4f, 1}, 16, 16);
  // The surface borrows the texture's bytes and copies nothing, so flat must live until the
  // surface is freed. A row takes 16 * 4 = 64 bytes.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(flat->pixels().data(), 16, 16, 32, 64, SDL_PIXELFORMAT_RGBA32);
  ASSERT_NE(surface, nullptr);
  ASSERT_EQ(IMG_SaveJPG(surface, (dir.path() / "flat.jpg").string().c_str(), 95), 0) << IMG_GetError();
  SDL_FreeSurface(surface);
  auto jpeg = Texture::load(dir.path() / "flat.jpg", error);
  ASSERT_NE(jpeg, nullptr) << error;
  EXPECT_EQ(jpeg->width(), 16);
  EXPECT_TRUE(near(jpeg->pixel(8, 8), {0.2f, 0.6f, 0.4f, 1}, 6.0f / 255)) << testing::PrintToString(jpeg->pixel(8, 8));

  std::ifstream in(dir.path() / "tiny.png", std::ios::binary);
  std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string garbage = "this is not an image at all";
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  // The PNG signature and header take 33 bytes, so a cut at 45 leaves a readable size and no
  // usable pixels. decode() must refuse that as well. An empty vector covers a size of 0.
  const Case cases[] = {
      {"text", {garbage.begin(), garbage.end()}},
      {"empty", {}},
      {"a PNG cut short", {png.begin(), png.begin() + 45}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    error.clear();
    // The path given here is not opened. It serves to name the picture in the error text.
    EXPECT_EQ(Texture::decode(c.bytes.data(), c.bytes.size(), "Sprites/bad.png", error), nullptr);
    EXPECT_NE(error.find("Sprites/bad.png"), std::string::npos) << error;
  }
  EXPECT_EQ(Texture::load(dir.path() / "absent.png", error), nullptr);
  EXPECT_NE(error.find("absent.png"), std::string::npos);
  // Saving can fail in two ways here: a texture without pixels, and a folder that does not exist.
  // Unlike a screenshot request, savePng() does not create folders.
  EXPECT_FALSE(Texture(0, 0).savePng(dir.path() / "empty.png", error));
  EXPECT_FALSE(t.savePng(dir.path() / "no" / "folder.png", error));
}

// A picture held smaller is decoded a row at a time into the scaler: the same pixels as
// scaling the whole picture, and bilinear within a step of rounding.
TEST(TextureTest, PicturesReadSmallerFromFilesMatchBilinearScaling) {
  stage_test::TempFolder dir;
  // Odd sizes, so that scaling to the sizes below seldom lands exactly on a source pixel and the
  // weights are put to the test.
  const int w = 97, h = 61;
  Texture source(w, h, "pattern");
  auto& px = source.pixels();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
      // Each channel carries a different pattern: red rises from left to right, green from top to
      // bottom, blue is a checker of 7 x 5 cells with hard edges, and alpha runs from 128 to 255.
      // Mixed-up axes or channels would therefore show. At x = 48, red is 48 * 255 / 96 = 127.
      p[0] = static_cast<std::uint8_t>(x * 255 / (w - 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / (h - 1));
      p[2] = static_cast<std::uint8_t>(((x / 7 + y / 5) % 2) * 255);
      p[3] = static_cast<std::uint8_t>(128 + (x * 3 + y * 5) % 128);
    }
  source.touch();
  std::string error;
  ASSERT_TRUE(source.savePng(dir.path() / "rgba.png", error)) << error;
  // The same picture without alpha (three bytes a pixel in the file).
  SDL_Surface* rgb = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
  ASSERT_NE(rgb, nullptr);
  // Rows are found through the surface's pitch, because a row may be padded beyond its 97 * 3 =
  // 291 bytes. Only three of the four source bytes are copied.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      std::copy_n(&px[(static_cast<std::size_t>(y) * w + x) * 4], 3,
                  static_cast<std::uint8_t*>(rgb->pixels) + static_cast<std::size_t>(y) * rgb->pitch + x * 3);
  ASSERT_EQ(IMG_SavePNG(rgb, (dir.path() / "rgb.png").string().c_str()), 0) << IMG_GetError();
  SDL_FreeSurface(rgb);

  // Bilinear, pixel centres on pixel centres, in floating point.
  auto expected = [&](int tw, int th, int x, int y, int c, bool opaque) {
    // Finds the two source pixels around output pixel d, and returns the weight of the second.
    // From 97 to 40 columns, d = 0 lies at 0.5 * 97 / 40 - 0.5 = 0.7125, so pixel 1 counts for
    // 0.7125 and pixel 0 for the rest.
    auto tap = [](int d, int n, int dn, int& i0, int& i1) {
      // When enlarging, the first output pixels lie left of the first source centre: for 200
      // columns, 0.5 * 97 / 200 - 0.5 is below 0. They are held at 0 and take the edge pixel
      // unmixed.
      const double s = std::max(0.0, (d + 0.5) * n / dn - 0.5);
      i0 = std::min(static_cast<int>(s), n - 1);
      i1 = std::min(i0 + 1, n - 1);
      // At the far edge both indices name the last pixel, and a weight would have nothing to mix.
      return i1 == i0 ? 0.0 : s - i0;
    };
    int x0, x1, y0, y1;
    const double fx = tap(x, w, tw, x0, x1), fy = tap(y, h, th, y0, y1);
    // The file without alpha must read as fully opaque, whatever alpha the source picture had.
    auto at = [&](int sx, int sy) { return c == 3 && opaque ? 255.0 : px[(static_cast<std::size_t>(sy) * w + sx) * 4 + c]; };
    const double top = at(x0, y0) * (1 - fx) + at(x1, y0) * fx, bottom = at(x0, y1) * (1 - fx) + at(x1, y1) * fx;
    return top * (1 - fy) + bottom * fy;
  };
  // Smaller both ways, a single pixel, one side unchanged at a time, and larger both ways. For 1 x
  // 1 the position is 0.5 * 97 - 0.5 = 48 across and 30 down, so the result is that one source
  // pixel and not an average.
  const std::pair<int, int> sizes[] = {{40, 25}, {1, 1}, {97, 30}, {13, 61}, {200, 122}};
  for (const char* file : {"rgba.png", "rgb.png"}) {
    const bool opaque = std::string(file) == "rgb.png";
    std::string bytes;
    ASSERT_TRUE(stage::infile::readFile(dir.path() / file, bytes, error, 1 << 20)) << error;
    // Two ways to the same picture: this one is decoded from bytes in memory, while the other is
    // loaded from the file and can be read from it piece by piece.
    auto held = Texture::decode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), file, error);
    auto fromFile = Texture::load(dir.path() / file, error);
    ASSERT_TRUE(held && fromFile) << error;
    for (auto [tw, th] : sizes) {
      SCOPED_TRACE(testing::Message() << file << " at " << tw << "x" << th);
      // Has to come before anything that asks fromFile for its full pixels, since the next check
      // is that scaling did not leave them in memory.
      const auto streamed = fromFile->scaledPixels(tw, th);
      EXPECT_FALSE(fromFile->pixelsHeld()) << "made at the size asked, nothing kept";
      ASSERT_EQ(streamed.size(), static_cast<std::size_t>(tw) * th * 4);
      EXPECT_EQ(streamed, held->scaledPixels(tw, th)) << "one scaler for held and streamed pixels";
      int off = 0;
      for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x)
          for (int c = 0; c < 4; ++c)
            off += std::abs(streamed[(static_cast<std::size_t>(y) * tw + x) * 4 + c] - expected(tw, th, x, y, c, opaque)) > 1.0;
      // A single step is allowed for the scaler's rounding. Channels beyond it are counted and
      // reported once, so a mistake does not flood the log with a line for each byte.
      EXPECT_EQ(off, 0) << "channels more than one step from bilinear";
    }
  }
}

// Sprite assets from the temporary assets folder, with and without sidecars.
class SpriteAssetTest : public RenderTest {
 protected:
  // Creates the folders first, because savePng() does not. A fatal ASSERT leaves only this helper,
  // and the calling test runs on, already marked as failed.
  void writeImage(const std::string& path, const std::shared_ptr<Texture>& t) {
    std::filesystem::create_directories((dir.path() / path).parent_path());
    std::string error;
    ASSERT_TRUE(t->savePng(dir.path() / path, error)) << error;
  }
};

TEST_F(SpriteAssetTest, SidecarsOverrideTheDefaultsAndBadOnesAreLoggedAndIgnored) {
  writeImage("Sprites/jack.png", halves(200, 100));
  struct Case {
    const char* what;
    std::optional<std::string> sidecar;
    Vec2 pivot;
    float ppu;
    int x, y, w, h;
    const char* logged;  // nullptr: nothing
  };
  // A sidecar with one mistake is ignored as a whole: the case with the rectangle outside has a
  // valid pivot of [1, 1], yet the default pivot is expected, since 150 + 100 is more than 200. In
  // the overflow case 2147483600 + 100 does not fit a 32-bit int, so a plain sum could wrap round
  // and seem to fit.
  const Case cases[] = {
      {"no sidecar", std::nullopt, {0.5f, 0.5f}, 100, 0, 0, 200, 100, nullptr},
      {"everything", R"({"pivot": [0.25, 0], "pixelsPerUnit": 50, "rect": [100, 20, 100, 80]})", {0.25f, 0}, 50, 100, 20, 100, 80, nullptr},
      {"only the pivot", R"({"pivot": [1, 1]})", {1, 1}, 100, 0, 0, 200, 100, nullptr},
      {"not JSON", R"({"pivot": [1, 1)", {0.5f, 0.5f}, 100, 0, 0, 200, 100, "not valid JSON"},
      {"rect outside", R"({"pivot": [1, 1], "rect": [150, 0, 100, 100]})", {0.5f, 0.5f}, 100, 0, 0, 200, 100, "not inside the 200x100 image"},
      {"zero ppu", R"({"pixelsPerUnit": 0})", {0.5f, 0.5f}, 100, 0, 0, 200, 100, "'pixelsPerUnit' must be a positive number"},
      {"pivot of one number", R"({"pivot": [1]})", {0.5f, 0.5f}, 100, 0, 0, 200, 100, "'pivot' must be [x, y]"},
      {"unknown key", R"({"pivott": [1, 1]})", {0.5f, 0.5f}, 100, 0, 0, 200, 100, "unknown key 'pivott'"},
      {"a list", R"([1, 2])", {0.5f, 0.5f}, 100, 0, 0, 200, 100, "expected a JSON object"},
      {"x + w overflows", R"({"rect": [2147483600, 0, 100, 10]})", {0.5f, 0.5f}, 100, 0, 0, 200, 100, "not inside the 200x100 image"},
      {"rect beyond integers", R"({"rect": [1e300, 0, 10, 10]})", {0.5f, 0.5f}, 100, 0, 0, 200, 100, "whole pixels"},
      {"number beyond a double", R"({"pixelsPerUnit": 1e400})", {0.5f, 0.5f}, 100, 0, 0, 200, 100, "not valid JSON"},
      {"ppu beyond a float", R"({"pixelsPerUnit": 1e300})", {0.5f, 0.5f}, 100, 0, 0, 200, 100, "'pixelsPerUnit' must be a positive number"},
      {"deep nesting", std::string(500, '[') + std::string(500, ']'), {0.5f, 0.5f}, 100, 0, 0, 200, 100, "nested deeper than 100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without clearing the cache the sprite from the case before would be handed out and the new
    // sidecar never read. The old sidecar is removed too, for the case that has none.
    stage::Assets::clear();
    log.clear();
    std::filesystem::remove(dir.path() / "Sprites/jack.png.json");
    if (c.sidecar) dir.write("Sprites/jack.png.json", *c.sidecar);
    std::string error;
    auto s = stage::Assets::load<Sprite>("Sprites/jack.png", error);
    ASSERT_NE(s, nullptr) << error;
    EXPECT_EQ(s->name, "Sprites/jack.png");
    EXPECT_EQ(s->pivot, c.pivot);
    EXPECT_EQ(s->pixelsPerUnit, c.ppu);
    EXPECT_EQ((std::vector<int>{s->x, s->y, s->w, s->h}), (std::vector<int>{c.x, c.y, c.w, c.h}));
    if (c.logged) {
      // Exactly one line, naming the sidecar and the reason. The sprite itself still loads, so a
      // bad sidecar is an error in the log and not a failed load.
      EXPECT_EQ(log.lines().size(), 1u) << log.dump();
      EXPECT_TRUE(log.contains(stage::LogLevel::Error, c.logged)) << log.dump();
      EXPECT_TRUE(log.contains("Sprites/jack.png.json")) << log.dump();
    } else {
      EXPECT_TRUE(log.lines().empty()) << log.dump();
    }
    // Compares pointers: loading the texture by its path must give the very object the sprite
    // uses.
    EXPECT_EQ(s->texture, stage::Assets::load<Texture>("Sprites/jack.png", error)) << "one image, one texture";
  }
  std::string error;
  EXPECT_EQ(stage::Assets::load<Sprite>("Sprites/nobody.png", error), nullptr);
  EXPECT_NE(error.find("Sprites/nobody.png"), std::string::npos) << error;
}

TEST_F(SpriteAssetTest, PicturesFromFilesAreHeldOnceAndReadAgainWhenAsked) {
  writeImage("Sprites/halves.png", halves(100, 100));
  std::string error;
  auto sprite = stage::Assets::load<Sprite>("Sprites/halves.png", error);
  ASSERT_TRUE(sprite) << error;
  const std::shared_ptr<Texture> tex = sprite->texture;
  SceneObject* o = world.createObject("halves");
  auto* r = o->addComponent<SpriteRenderer>();
  r->setSprite(sprite);
  // Draws a frame and checks both halves. The picture covers columns 110 to 209, and flipping
  // swaps which colour is on the left. Each call is one more frame, and so one more chance for the
  // pixels to be read and dropped again.
  auto drawnRight = [&](bool flipped) {
    auto shot = frame();
    return boxNear(boxOf(*shot, flipped ? kGreen : kRed), {110, 40, 159, 139}) &&
           boxNear(boxOf(*shot, flipped ? kRed : kGreen), {160, 40, 209, 139});
  };
  EXPECT_TRUE(tex->restorable());
  EXPECT_FALSE(tex->pixelsHeld()) << "decoded when first drawn, not on loading";
  EXPECT_TRUE(drawnRight(false));
  EXPECT_FALSE(tex->pixelsHeld()) << "the backend's copy is the only one kept";
  EXPECT_TRUE(near(tex->pixel(10, 10), kRed)) << "read again from the file when asked";
  EXPECT_TRUE(tex->pixelsHeld());
  // A new backend uploads it again, mirrored too (the mirrored copy reads its source again).
  r->flipX = true;
  EXPECT_TRUE(drawnRight(true));
  // The copy went with the old backend, so the new one has to get the pixels from the file once
  // more. This is done first while mirrored, then unmirrored.
  render->setBackend(stage::createOffscreenBackend(320, 180));
  EXPECT_TRUE(drawnRight(true));
  render->setBackend(stage::createOffscreenBackend(320, 180));
  r->flipX = false;
  EXPECT_TRUE(drawnRight(false));
  EXPECT_FALSE(tex->pixelsHeld());
  EXPECT_EQ(errorLines(), 0) << log.dump();

  // Pictures made in memory, or changed by their owner, have nowhere to be read from: kept.
  auto made = solid(kRed, 10, 10, "made");
  EXPECT_FALSE(made->restorable());
  EXPECT_FALSE(made->dropPixels());
  // Writing through pixels() makes the file and the memory differ. Reading the file again would
  // undo the change, so from now on the texture must refuse to drop what it holds.
  tex->pixels()[0] = 0;
  EXPECT_FALSE(tex->restorable());
  EXPECT_FALSE(tex->dropPixels());

  // A file gone by the time it is read again: said once, drawn transparent.
  writeImage("Sprites/gone.png", halves(10, 10));
  auto gone = stage::Assets::load<Texture>("Sprites/gone.png", error);
  ASSERT_TRUE(gone) << error;
  EXPECT_TRUE(near(gone->pixel(2, 2), kRed));
  // Dropping is allowed while the file can still supply the pixels. The file is removed only after
  // that, which leaves the texture without either.
  ASSERT_TRUE(gone->dropPixels());
  std::filesystem::remove(dir.path() / "Sprites/gone.png");
  EXPECT_EQ(gone->pixel(2, 2), Color::clear());
  // Even after a failed read the buffer has its full size, 10 * 10 * 4 bytes, so code that indexes
  // into it stays within bounds.
  EXPECT_EQ(gone->pixels().size(), 10u * 10u * 4u);
  EXPECT_TRUE(log.contains(stage::LogLevel::Error, "its pixels cannot be read again")) << log.dump();

  // A picture whose header is sound and whose pixels are not loads; drawing it says so once
  // and draws nothing.
  std::string bytes;
  ASSERT_TRUE(stage::infile::readFile(dir.path() / "Sprites/halves.png", bytes, error, 1 << 20)) << error;
  // Half of the file keeps the header, which is enough to learn the size, but the picture data
  // breaks off.
  bytes.resize(bytes.size() / 2);
  dir.write("Sprites/cut.png", bytes);
  log.clear();
  auto cut = stage::Assets::load<Sprite>("Sprites/cut.png", error);
  ASSERT_TRUE(cut) << error;
  r->setSprite(cut);
  auto shot = frame();
  EXPECT_EQ(boxOf(*shot, kRed).count, 0) << "nothing drawn";
  // A second frame, to see that the message is not repeated for a picture that fails each time it
  // is drawn.
  frame();
  EXPECT_EQ(log.count("Texture 'Sprites/cut.png': its pixels cannot be read ("), 1) << log.dump();
  EXPECT_TRUE(log.contains(stage::LogLevel::Error, "is not a PNG or JPEG image")) << log.dump();
}

TEST_F(RenderTest, APictureDrawnAsItIsAndMirroredInOneFrameIsReadOnce) {
  auto tex = halves(100, 100);
  int reads = 0;
  // Stands in for a file: the texture becomes one whose pixels can be dropped, and each time they
  // have to be fetched again is counted.
  tex->setRestore([&reads](int, int, std::vector<std::uint8_t>& pixels, std::string&) {
    ++reads;
    pixels = halves(100, 100)->pixels();
    return true;
  });
  addSprite(tex, {-0.5f, 0, 0}, "as it is");
  addSprite(tex, {0.5f, 0, 0}, "mirrored")->flipX = true;
  auto shot = frame();
  EXPECT_EQ(reads, 0) << "its pixels were still at hand for the mirrored copy";
  EXPECT_FALSE(tex->pixelsHeld()) << "dropped once the frame was drawn";
  // The left sprite is centred on column 110 and covers 60 to 159, the other is centred on 210 and
  // covers 160 to 259. Columns 85 and 185 are in the left half of each, and the colours differ
  // because the second is mirrored.
  EXPECT_TRUE(near(shot->pixel(85, 90), kRed)) << "the left sprite's left half";
  EXPECT_TRUE(near(shot->pixel(185, 90), kGreen)) << "the mirrored one's left half";
  frame();
  EXPECT_EQ(reads, 0) << "both drawn from the backend's copies";
}

TEST_F(SpriteAssetTest, PicturesASceneNamesAreDecodedAheadWithTheSameResults) {
  writeImage("Sprites/a.png", halves(120, 60));
  writeImage("Sprites/b.png", solid(kRed, 30, 20));
  writeImage("Sprites/cached.png", solid(kGreen, 8, 8));
  dir.write("Sprites/text.png", "this is not an image at all");
  {
    std::ifstream in(dir.path() / "Sprites/b.png", std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    dir.write("Sprites/cut.png", png.substr(0, 45));  // a header, then nothing
  }
  stage::Assets::clear();
  std::string error;
  ASSERT_TRUE(stage::Assets::load<Texture>("Sprites/cached.png", error)) << error;

  namespace ahead = stage::image_prefetch;
  // The list mixes pictures that can be decoded with a repeated name, two broken files, a missing
  // one, one already in the asset cache and a path that leaves the assets folder. The bad ones
  // must not hold up the good ones.
  ahead::start({"Sprites/a.png", "Sprites/b.png", "Sprites/a.png", "Sprites/text.png", "Sprites/cut.png",
                "Sprites/missing.png", "Sprites/cached.png", "../outside.png"},
               2);
  ahead::start({"Sprites/b.png", "Sprites/a.png"}, 2);  // named again: added to, not begun again
  struct Case {
    const char* path;
    bool handed;  // false: left to the loader
  } cases[] = {{"Sprites/a.png", true},    {"Sprites/a.png", false},       {"Sprites/text.png", false},
               {"Sprites/cut.png", false}, {"Sprites/missing.png", false}, {"Sprites/cached.png", false},
               {"../outside.png", false},  {"Sprites/never.png", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // take() gives the finished texture or null, and null means the caller loads the picture as
    // usual. The second request for a.png is null because a picture is handed over once.
    auto t = ahead::take(c.path, stage::Assets::resolve(c.path));
    ASSERT_EQ(t != nullptr, c.handed);
    if (!t) continue;
    // A picture decoded ahead must not be told apart from one loaded directly: same name rules,
    // still readable from its file, and the same bytes.
    auto direct = Texture::load(stage::Assets::resolve(c.path), error);
    ASSERT_TRUE(direct) << error;
    EXPECT_EQ(t->name(), c.path);
    EXPECT_TRUE(t->restorable());
    EXPECT_EQ(t->pixels(), direct->pixels());
  }
  EXPECT_FALSE(ahead::take("Sprites/b.png", dir.path() / "elsewhere/b.png")) << "another file of that name";
  ahead::end();  // b.png was never taken: dropped
  EXPECT_FALSE(ahead::take("Sprites/b.png", stage::Assets::resolve("Sprites/b.png")));
  EXPECT_TRUE(log.lines().empty()) << "workers never log: " << log.dump();

  // Through a scene: the same sprites and the same complaints as loading one by one.
  const std::string scene = R"json({"objects": [
    {"name": "A", "components": [{"type": "SpriteRenderer", "sprite": "Sprites/a.png"}]},
    {"name": "B", "components": [{"type": "SpriteRenderer", "sprite": "Sprites/b.png"}]},
    {"name": "Text", "components": [{"type": "SpriteRenderer", "sprite": "Sprites/text.png"}]},
    {"name": "Cut", "components": [{"type": "SpriteRenderer", "sprite": "Sprites/cut.png"}]}]})json";
  // The log text of each pass, compared at the end. Reading ahead may change when work is done but
  // not what the user is told.
  std::vector<std::string> said[2];
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "read ahead" : "one by one");
    // The prefetcher is a setting shared by the whole process. It is switched off for the second
    // pass and put back by registerRenderAssets() below, so later tests find it as before.
    if (pass == 1) stage::Assets::setPrefetcher(nullptr, nullptr);
    stage::Assets::clear();
    log.clear();
    loadNow(scene);
    for (const char* name : {"A", "B"}) {
      SceneObject* o = world.find(name);
      ASSERT_NE(o, nullptr) << name;
      auto* r = o->getComponent<SpriteRenderer>();
      ASSERT_TRUE(r && r->sprite) << name;
      EXPECT_TRUE(r->sprite->texture->restorable()) << name;
    }
    // a.png is 120 wide and its right half starts at column 60, so column 100 must be green.
    EXPECT_TRUE(near(world.find("A")->getComponent<SpriteRenderer>()->sprite->texture->pixel(100, 10), kGreen));
    for (const auto& l : log.lines()) said[pass].push_back(l.text);
  }
  stage::registerRenderAssets();
  EXPECT_EQ(said[0], said[1]);
  EXPECT_EQ(said[0].size(), 1u) << "the one that is no image; the cut one says so when drawn: " << log.dump();
}

TEST_F(SpriteAssetTest, PicturesLargerThanTheDrawAreaAreDecodedAheadAtTheSizeHeld) {
  auto big = std::make_shared<Texture>(300, 150, "big");
  auto& px = big->pixels();
  // A busy pattern in which neighbouring bytes differ by 37, with another 11 added for each row of
  // 300 * 4 = 1200 bytes. In a flat picture, pixels taken from the wrong place would go unnoticed.
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>((i * 37 + i / 1200 * 11) & 0xFF);
  big->touch();
  writeImage("Sprites/big.png", big);
  {
    std::ifstream in(dir.path() / "Sprites/big.png", std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    dir.write("Sprites/bigcut.png", png.substr(0, png.size() / 2));  // breaks off midway
  }
  stage::Assets::clear();
  std::string error;
  const auto file = stage::Assets::resolve("Sprites/big.png");
  auto direct = Texture::load(file, error);
  ASSERT_TRUE(direct) << error;
  // The reference results are made first, by a plain load, because the file is deleted further
  // down.
  const auto wantScaled = direct->scaledPixels(100, 50);
  const auto wantWhole = direct->pixels();

  namespace ahead = stage::image_prefetch;
  // The 300 x 150 picture does not fit 100 x 100. Keeping its shape, it is held at 100 x 50, which
  // is the size asked for below.
  ahead::setDrawArea(100, 100);
  ahead::start({"Sprites/big.png", "Sprites/bigcut.png"}, 2);
  auto t = ahead::take("Sprites/big.png", file);
  EXPECT_FALSE(ahead::take("Sprites/bigcut.png", stage::Assets::resolve("Sprites/bigcut.png")))
      << "a picture that fails to decode is left to the loader";
  ahead::end();
  // The draw area is shared state. Setting it back to 0 keeps it from affecting the tests that
  // follow.
  ahead::setDrawArea(0, 0);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->name(), "Sprites/big.png");
  EXPECT_EQ(t->width(), 300);
  EXPECT_EQ(t->height(), 150);
  EXPECT_FALSE(t->pixelsHeld()) << "not at full size";
  // With the file gone, the right pixels can only come from the copy made ahead.
  std::filesystem::remove(file);
  EXPECT_EQ(t->scaledPixels(100, 50), wantScaled) << "made ahead, not read from the file again";
  EXPECT_TRUE(log.lines().empty()) << log.dump();
  // The copy was given away by the call above, so the file has to be back before the texture is
  // asked again.
  writeImage("Sprites/big.png", big);
  EXPECT_EQ(t->scaledPixels(100, 50), wantScaled) << "handed over once, then made from the file";
  EXPECT_EQ(t->pixels(), wantWhole);

  // The broken one, through the loader: read at load, reported when first drawn, as before.
  auto cut = stage::Assets::load<Texture>("Sprites/bigcut.png", error);
  ASSERT_TRUE(cut) << error;
  // When the picture cannot be decoded, the result still has the size asked for, 100 * 50 * 4
  // bytes, filled with transparent black. Callers need no special case for it.
  EXPECT_EQ(cut->scaledPixels(100, 50), std::vector<std::uint8_t>(100 * 50 * 4, 0));
  EXPECT_EQ(log.count("Texture 'Sprites/bigcut.png': its pixels cannot be read ("), 1) << log.dump();
}

TEST_F(SpriteAssetTest, OnlyPicturesOfWhatAScenesStartsWithAreReadAhead) {
  // The scene covers an active child, an inactive object with a child that is itself not switched
  // off, a disabled component beside an enabled one, and an "active" value that is not a boolean.
  dir.write("scenes/Start.json", R"json({"objects": [
    {"name": "Shown", "components": [{"type": "SpriteRenderer", "sprite": "Sprites/shown.png"}],
     "children": [{"name": "Child", "components": [{"type": "SpriteRenderer", "sprite": "Sprites/child.png"}]},
                  {"name": "Off", "active": false,
                   "components": [{"type": "SpriteRenderer", "sprite": "Sprites/off.png"}],
                   "children": [{"name": "Below", "components": [{"type": "SpriteRenderer", "sprite": "Sprites/below.png"}]}]}]},
    {"name": "Hidden", "active": false, "components": [{"type": "SpriteRenderer", "sprite": "Sprites/hidden.png"}]},
    {"name": "Switched", "components": [{"type": "SpriteRenderer", "sprite": "Sprites/disabled.png", "enabled": false},
                                        {"type": "SpriteRenderer", "sprite": "Sprites/enabled.png", "enabled": true}]},
    {"name": "Odd", "active": "yes", "components": [{"type": "SpriteRenderer", "sprite": "Sprites/odd.PNG"}]}]})json");
  std::vector<std::string> named;
  // Replaces the prefetcher with one that just writes down the paths. It refers to a local
  // variable, so the real one must be restored before this test ends.
  stage::Assets::setPrefetcher([&](const std::vector<std::string>& paths) { named = paths; }, [] {});
  stage::prefetchScenePictures(dir.path() / "scenes/Start.json");
  stage::registerRenderAssets();
  // The paths come in the order of the document, a parent before its children. Odd is listed: its
  // "active" is text and not false, so it does not keep the picture back.
  EXPECT_EQ(named, (std::vector<std::string>{"Sprites/shown.png", "Sprites/child.png", "Sprites/enabled.png",
                                             "Sprites/odd.PNG"}))
      << "inactive objects, their children and disabled components wait to be drawn";
}

TEST_F(RenderTest, BackdropPiecesShowOnlyWhereTheViewGoesBeyondThePicture) {
  // The picture fills the 3.2 x 1.8 view exactly; the pieces overlap its edges a little, under it.
  SpriteRenderer* picture = addSprite(solid(kGreen, 320, 180), {}, "Backdrop");
  // The pieces are as wide as the picture, 3.2 units. At a distance of 3.18 they reach 0.02 units,
  // or 2 pixels, under its edges, so no gap can open between them.
  const struct {
    const char* name;
    float x;
    Color color;
  } sides[] = {{"Left", -3.18f, kBlue}, {"Right", 3.18f, kRed}};
  std::vector<SceneObject*> pieces;
  for (const auto& side : sides) {
    SpriteRenderer* r = addSprite(solid(side.color, 320, 180), {}, side.name);
    r->sortingOrder = -1;
    r->object().setParent(&picture->object(), false);
    r->object().transform().setLocalPosition({side.x, 0, 0});
    pieces.push_back(&r->object());
  }
  auto* shown = picture->object().addComponent<stage::BackdropPieces>();
  shown->pieces = {"Left", "Right"};
  const auto reference = frame();  // started with the pieces active: they are turned off
  // Switches off the component, so it cannot hide the pieces, and then shows them by hand. The
  // picture lies on top and fills the view, so the frame has to match byte for byte.
  for (SceneObject* p : pieces) EXPECT_FALSE(p->activeSelf()) << p->name() << " at the picture's own shape";
  // Turned off, they change no pixel.
  shown->setEnabled(false);
  for (SceneObject* p : pieces) p->setActive(true);
  EXPECT_EQ(frame()->pixels(), reference->pixels());
  shown->setEnabled(true);

  // The picture ends at 1.6 units either way. At a size of 1 the view reaches 1.78 and needs both
  // pieces. Moved to -0.5 it reaches -2.1 on the left and 1.1 on the right, so one is enough. At
  // 10 it starts at 8.4, beyond the right piece's end at 4.78, and showing either would be of no
  // use.
  struct Case {
    const char* what;
    float size, x;  // the camera's half height and place
    bool left, right;
  } cases[] = {{"a larger view", 1.0f, 0, true, true},
               {"the view moved left", 0.9f, -0.5f, true, false},
               {"a fifth of a pixel beyond", 0.9f, 0.002f, false, false},
               {"far beyond both pieces", 0.9f, 10.0f, false, false},
               {"the picture's own view again", 0.9f, 0, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    camera->orthographicSize = c.size;
    camera->object().transform().setPosition({c.x, 0, -10});
    auto shot = frame();
    EXPECT_EQ(pieces[0]->activeSelf(), c.left);
    EXPECT_EQ(pieces[1]->activeSelf(), c.right);
    if (c.left) {
      EXPECT_TRUE(near(shot->pixel(0, 90), kBlue)) << "the left piece drawn beside the picture";
    }
    if (c.right) {
      EXPECT_TRUE(near(shot->pixel(319, 90), kRed)) << "the right piece drawn beside the picture";
    }
    // The reference was taken from the picture's own view, so it can be compared only where the
    // camera is back at x = 0 with both pieces hidden.
    if (!c.left && !c.right && c.x == 0) {
      EXPECT_EQ(shot->pixels(), reference->pixels());
    }
  }
  // Without the picture to judge by, the pieces show.
  picture->setEnabled(false);
  frame();
  for (SceneObject* p : pieces) EXPECT_TRUE(p->activeSelf()) << p->name();
  EXPECT_EQ(errorLines(), 0);
}

TEST_F(SpriteAssetTest, ScenesLetGoOfTheirPicturesAndHaveThemBackWhenTheyReturn) {
  writeImage("Sprites/halves.png", halves(100, 100));
  // Each scene brings a camera with the fixture's size and background, so the usual pixel
  // positions hold in both.
  const std::string camera = R"({"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10],
     "components": [{"type": "Camera", "orthographicSize": 0.9, "backgroundColor": "#336699"}]})";
  useScenes({{"Pictures", R"({"objects": [)" + camera + R"(,
      {"name": "Halves", "components": [{"type": "SpriteRenderer", "sprite": "Sprites/halves.png"}]},
      {"name": "Mirrored", "position": [-1.1, 0, 0],
       "components": [{"type": "SpriteRenderer", "sprite": "Sprites/halves.png", "flipX": true}]}]})"},
             {"Empty", R"({"objects": [)" + camera + "]}"}});
  // Halves covers columns 110 to 209. Mirrored is centred on column 160 - 110 = 50 and covers 0 to
  // 99, with green on its left. Two probes in each sprite show that the picture is drawn both ways
  // round.
  auto drawn = [&] {
    auto shot = frame();
    return near(shot->pixel(130, 90), kRed) && near(shot->pixel(190, 90), kGreen) && near(shot->pixel(20, 90), kGreen) &&
           near(shot->pixel(80, 90), kRed);
  };
  std::string error;
  // The second visit shows that a picture let go of can be loaded and drawn again, and is then let
  // go of again.
  for (int visit = 0; visit < 2; ++visit) {
    SCOPED_TRACE(visit);
    world.loadSceneNow(0);
    EXPECT_TRUE(drawn());
    // The weak pointer watches the texture without keeping it alive. The load gives a temporary
    // reference that ends with this line, so the check that follows shows that the scene's side
    // still holds the picture.
    std::weak_ptr<Texture> picture = stage::Assets::load<Texture>("Sprites/halves.png", error);
    ASSERT_FALSE(picture.expired()) << error;
    // Loaded outside a frame: the last frame drew the picture, its sprite asset held it.
    world.loadSceneNow(1);
    EXPECT_TRUE(picture.expired()) << "the scene gone, its picture is let go";
    frame();
  }
  EXPECT_EQ(errorLines(), 0) << log.dump();
}

// Two kinds of asset, each holding one of the other kind when its path starts with "outer/".
struct FirstAsset {
  // A pointer to void keeps the right deleter for what it holds, so either type can hold the other
  // without knowing it.
  std::shared_ptr<void> inner;
};
struct SecondAsset {
  std::shared_ptr<void> inner;
};
template <class Outer, class Inner>
void setHoldingLoader() {
  // "outer/a" makes an asset that holds "inner/a", since substr(6) cuts off "outer/". An inner
  // path does not start with "outer/", so the loading stops after one level. The inner asset comes
  // from the cache of the other type, which then holds a reference to it as well.
  stage::Assets::setLoader<Outer>([](const std::string& path, const std::filesystem::path&, std::string& error) {
    auto a = std::make_shared<Outer>();
    if (path.starts_with("outer/")) a->inner = stage::Assets::load<Inner>("inner/" + path.substr(6), error);
    return a;
  });
}

TEST(AssetsTest, ReleasingWhatIsUnusedReleasesWhatOnlyThatHeld) {
  stage::Assets::clear();
  setHoldingLoader<FirstAsset, SecondAsset>();
  setHoldingLoader<SecondAsset, FirstAsset>();
  std::string error;
  // One chain each way: whichever kind the cache walks first, one inner asset comes before its holder.
  auto first = stage::Assets::load<FirstAsset>("outer/a", error);
  auto second = stage::Assets::load<SecondAsset>("outer/b", error);
  auto kept = stage::Assets::load<FirstAsset>("kept", error);
  ASSERT_TRUE(first && first->inner && second && second->inner && kept) << error;
  // Two chains of two assets each, and the one called "kept".
  EXPECT_EQ(stage::Assets::cachedCount(), 5u);
  EXPECT_EQ(stage::Assets::releaseUnused(), 0);
  first.reset();
  second.reset();
  // Both chains must go in a single call. An inner asset is still in use until its holder has been
  // released, so one pass in a fixed order could leave it behind.
  EXPECT_EQ(stage::Assets::releaseUnused(), 4);
  EXPECT_EQ(stage::Assets::cachedCount(), 1u) << "only what is still used stays";
  // The cache is shared by the whole process, so the asset that was kept is cleared out for the
  // tests that follow.
  stage::Assets::clear();
}

TEST_F(SpriteAssetTest, SceneFieldsLoadSpritesAndMaterialsAndDrawThem) {
  writeImage("Sprites/jack.png", halves(200, 100));
  // The right (green) half: one unit square.
  dir.write("Sprites/jack.png.json", R"({"rect": [100, 0, 100, 100], "pixelsPerUnit": 100})");
  loadNow(R"json({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10],
     "components": [{"type": "Camera", "orthographicSize": 0.9, "backgroundColor": "#336699"}]},
    {"name": "Jack", "position": [0.5, 0, 0], "components": [{"type": "SpriteRenderer", "sprite": "Sprites/jack.png",
       "color": [1, 1, 1, 1], "flipX": true, "sortingOrder": 3, "materials": [{"name": "Glow", "renderQueue": 3100}]}]},
    {"name": "Jill", "components": [{"type": "SpriteRenderer", "sprite": "Sprites/missing.png"}]},
    {"name": "Bad", "components": [{"type": "SpriteRenderer", "materials": [{"renderQueue": "high"}]}]}
  ]})json");
  // The scene replaced the fixture's camera with its own.

  auto* jack = stage_test::componentOf<SpriteRenderer>(world.find("Jack"));
  ASSERT_NE(jack, nullptr);
  ASSERT_TRUE(jack->sprite);
  EXPECT_EQ(jack->sprite.path, "Sprites/jack.png");
  EXPECT_TRUE(jack->flipX);
  EXPECT_EQ(jack->sortingOrder, 3);
  EXPECT_EQ(jack->renderQueue(), 3100);
  // The scene names the material with its queue, and both must arrive in the component's list.
  EXPECT_EQ(jack->materials, (std::vector<stage::Material>{{"Glow", 3100}}));
  EXPECT_EQ(world.find("Jack")->getComponent<stage::Renderer>(), jack) << "found as a Renderer";
  EXPECT_EQ(jack->worldSize(), (Vec2{1, 1}));
  Vec2 lo, hi;
  // Jack is one unit square and centred at x = 0.5, so he reaches from 0 to 1 across and from -0.5
  // to 0.5 up.
  ASSERT_TRUE(jack->worldBounds(lo, hi));
  EXPECT_EQ(lo, (Vec2{0, -0.5f}));
  EXPECT_EQ(hi, (Vec2{1, 0.5f}));

  auto* jill = stage_test::componentOf<SpriteRenderer>(world.find("Jill"));
  ASSERT_NE(jill, nullptr);
  EXPECT_FALSE(jill->sprite) << "a missing asset leaves the field empty";
  // Without a sprite there is no size, so no bounds are reported, and lo and hi are not to be
  // used.
  EXPECT_FALSE(jill->worldBounds(lo, hi));
  EXPECT_TRUE(log.contains(stage::LogLevel::Error, "Sprites/missing.png")) << log.dump();
  EXPECT_TRUE(log.contains("field 'sprite'")) << log.dump();
  auto* bad = stage_test::componentOf<SpriteRenderer>(world.find("Bad"));
  ASSERT_NE(bad, nullptr);
  EXPECT_TRUE(log.contains("field 'materials'")) << log.dump();
  // A value of the wrong type leaves the field as it was, without materials, and the default queue
  // of 3000 applies.
  EXPECT_EQ(bad->renderQueue(), 3000);
  EXPECT_EQ(errorLines(), 2) << log.dump();

  const stage::TypeInfo& ti = jack->typeInfo();
  EXPECT_EQ(ti.name, "SpriteRenderer");
  stage::Json state;
  ASSERT_TRUE(ti.state);
  // The state is the reverse of loading: the sprite is written as the path it came from, and the
  // colour as four numbers.
  ti.state(*jack, &state);
  EXPECT_EQ(state["sprite"], "Sprites/jack.png");
  EXPECT_EQ(state["color"], stage::Json::array({1.0, 1.0, 1.0, 1.0}));

  auto shot = frame();
  const Color bg{0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1};
  Box green = boxOf(*shot, kGreen);
  // The centre is at column 160 + 50 = 210, which gives columns 160 to 259. The mirrored part is a
  // single colour, so flipping must neither move it nor bring in the red half beside it.
  EXPECT_EQ((std::vector<int>{green.x0, green.y0, green.x1, green.y1}), (std::vector<int>{160, 40, 259, 139}));
  EXPECT_EQ(green.count, 100 * 100) << "only the green half of the image";
  EXPECT_EQ(boxOf(*shot, kRed).count, 0);
  EXPECT_TRUE(near(shot->pixel(5, 5), bg));
}


// Opened at once, or started and taken (on a driver other than X11 that opens it at once too).
struct WindowOpener {
  const char* name;
  // A plain function pointer, so each entry must be a lambda without captures. On failure the
  // result is null and the string holds the reason.
  std::unique_ptr<stage::RenderBackend> (*open)(const stage::WindowOptions&, std::string&);
};
const WindowOpener kWindowOpeners[] = {
    {"created", [](const stage::WindowOptions& o, std::string& e) { return stage::createWindowBackend(o, e); }},
    {"started", [](const stage::WindowOptions& o, std::string& e) { return stage::startWindowBackend(o)->take(e); }},
};

class WindowBackendTest : public testing::TestWithParam<WindowOpener> {};

// Runs each window test once for each way of opening, with the opener's name at the end of the
// test's name. googletest allows letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Openers, WindowBackendTest, testing::ValuesIn(kWindowOpeners),
                         [](const testing::TestParamInfo<WindowOpener>& i) { return std::string(i.param.name); });

TEST_P(WindowBackendTest, DummyVideoFallsBackToTheSoftwareRendererAndDraws) {
  // Has to be set before the backend is opened, as SDL picks its video driver when video starts.
  // The dummy driver needs no display.
  stage_test::ScopedEnv video("SDL_VIDEODRIVER", "dummy");
  stage::LogCapture log;
  std::string error;
  stage::WindowOptions options;
  options.width = 64;
  options.height = 48;
  auto backend = GetParam().open(options, error);
  ASSERT_NE(backend, nullptr) << error;
  EXPECT_EQ(backend->name(), "software");
  EXPECT_EQ(log.count("No GPU renderer"), 1) << log.dump();
  EXPECT_TRUE(log.contains(stage::LogLevel::Warning, "software renderer")) << log.dump();
  EXPECT_EQ(backend->outputSize(), (Vec2{64, 48}));
  stage::DrawList list;
  const Vec2 c[4] = {{8, 8}, {24, 8}, {24, 24}, {8, 24}};
  // The 4 x 4 red texture is stretched over pixels 8 to 23 both ways, 16 * 16 = 256 of them. The
  // white tint leaves its colour as it is.
  list.addQuad(solid(kRed, 4, 4), c, {0, 0}, {1, 1}, kWhite);
  backend->draw(list, kBlue);
  // Read back before present(), because SDL does not promise to keep the back buffer's contents
  // once they have been presented.
  auto shot = backend->readPixels();
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(boxOf(*shot, kRed).count, 16 * 16);
  EXPECT_TRUE(near(shot->pixel(40, 40), kBlue));
  backend->present();
}

}  // namespace

namespace {

// A large picture drawn large as triangles by the software renderer (turned, or with colours
// per corner) on a large output: every pixel from its own place in the picture.
TEST(SoftwareBackendTest, LargePicturesDrawnLargeAsTrianglesKeepTheirPixels) {
  struct Case {
    const char* what;
    float turn;  // radians
    bool cornerColours;
  };
  for (const Case& c : {Case{"turned", 0.02f, false}, Case{"colours per corner", 0, true}}) {
    SCOPED_TRACE(c.what);
    auto backend = stage::createOffscreenBackend(3440, 1440);
    ASSERT_NE(backend, nullptr);
    const Vec2 centre{1720, 720};
    // The quad is 3000 x 600 pixels, so the 2000 x 400 picture is enlarged by half and still fits
    // the output when turned a little.
    const float hw = 1500, hh = 300, cs = std::cos(c.turn), sn = std::sin(c.turn);
    const Vec2 local[4] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    Vec2 q[4];
    for (int i = 0; i < 4; ++i)
      q[i] = {centre.x + local[i].x * cs - local[i].y * sn, centre.y + local[i].x * sn + local[i].y * cs};
    stage::DrawList list;
    stage::DrawItem& item = list.addQuad(halves(2000, 400), q, {0, 0}, {1, 1}, kWhite);
    // One corner is a single alpha step lower than the others. That makes the corner colours
    // differ, while the drawn pixels stay within the tolerance of the colour checks.
    if (c.cornerColours) item.vertices[2].color = {1, 1, 1, 254.0f / 255};
    stage::LogCapture log;
    backend->draw(list, kBlue);
    auto shot = backend->readPixels();
    ASSERT_NE(shot, nullptr);
    EXPECT_TRUE(log.lines().empty()) << log.dump();
    const Box red = boxOf(*shot, kRed), green = boxOf(*shot, kGreen);
    // Each half covers 1500 * 600 = 900000 pixels. The counts may be off by a fiftieth, 18000, for
    // the edges and the seam.
    const int half = static_cast<int>(hw * 2 * hh * 2 / 2);
    EXPECT_NEAR(red.count, half, half / 50);
    EXPECT_NEAR(green.count, half, half / 50);
    // The seam tilts with the quad: 300 rows from the centre it is 300 * sin(0.02), about 6
    // columns, to the side. A bound of 10 allows that, yet catches pixels taken from the wrong
    // half of the picture.
    EXPECT_LE(red.x1, centre.x + 10);
    EXPECT_GE(green.x0, centre.x - 10);
    // Halfway out on either side the turn moves the middle line by about 750 * 0.02 = 15 rows, far
    // less than the half height of 300, so the same two probes serve both cases.
    EXPECT_TRUE(near(shot->pixel(static_cast<int>(centre.x - hw / 2), static_cast<int>(centre.y)), kRed));
    EXPECT_TRUE(near(shot->pixel(static_cast<int>(centre.x + hw / 2), static_cast<int>(centre.y)), kGreen));
  }
}

}  // namespace
