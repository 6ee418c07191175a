#include "scenes/peer_workload/peer_workload.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/start_marks.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/platform/application.h"
#include "engine/render/font.h"
#include "engine/render/particles.h"
#include "engine/render/render_system.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace rhymes {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kStep = 1.0 / 60.0;
constexpr float kPixelsPerUnit = 100;  // the workload is in pixels, y down, from the top-left

double wallSeconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

stage::Vec3 at(double px, double py, float z = 0) {
  return {static_cast<float>((px - 640) / kPixelsPerUnit), static_cast<float>((360 - py) / kPixelsPerUnit), z};
}

void out(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::shared_ptr<stage::Sprite> solid(stage::Color c);

// dir empty: PEER_ASSETS unset, a plain square stands in.
std::shared_ptr<stage::Sprite> image(const std::filesystem::path& dir, const char* name) {
  if (dir.empty()) return solid({1, 0.85f, 0.3f, 1});
  std::string error;
  auto tex = stage::Texture::load(dir / name, error);
  if (!tex) {
    stage::logError("Peer workload: cannot read " + (dir / name).string() + ": " + error);
    return nullptr;
  }
  // Decoded now rather than by the first frame's drawing (all of each is drawn); read through
  // const, so that the drawing may still let the pixels go once it holds its own copy.
  std::as_const(*tex).pixels();
  return stage::Sprite::whole(tex, name);
}

std::shared_ptr<stage::Sprite> solid(stage::Color c) {
  auto tex = std::make_shared<stage::Texture>(1, 1, "solid");
  tex->fill(c);
  auto s = stage::Sprite::whole(tex, "solid");
  s->pixelsPerUnit = 1;  // one unit square, scaled to size
  return s;
}

}  // namespace

bool peerTapHit(int i, double dx, double dy, double r) {
  if (i % 3 == 0) return dx * dx + dy * dy <= 28.0 * 28.0;
  const double c = std::cos(-r), s = std::sin(-r);
  const double lx = dx * c - dy * s, ly = dx * s + dy * c;
  if (i % 3 == 1) return std::abs(lx) <= 30 && std::abs(ly) <= 22;
  bool inside = false;
  for (int k = 0, j = 9; k < 10; j = k++) {
    const double ak = -kPi / 2 + k * kPi / 5, aj = -kPi / 2 + j * kPi / 5;
    const double rk = k % 2 == 0 ? 30 : 13, rj = j % 2 == 0 ? 30 : 13;
    const double xk = rk * std::cos(ak), yk = rk * std::sin(ak), xj = rj * std::cos(aj), yj = rj * std::sin(aj);
    if ((yk > ly) != (yj > ly) && lx < (xj - xk) * (ly - yk) / (yj - yk) + xk) inside = !inside;
  }
  return inside;
}

void PeerWorkload::describe(stage::Describe<PeerWorkload>& d) { d.field("empty", &PeerWorkload::empty); }

void PeerWorkload::awake() {
  if (const char* n = std::getenv("PEER_FRAMES")) {
    const int v = std::atoi(n);
    if (v > 0) frames_ = v;
  }
  if (const char* shot = std::getenv("PEER_SHOT")) {
    const std::string s = shot;
    const auto colon = s.find(':');
    if (colon != std::string::npos) {
      shotFrame_ = std::atoi(s.substr(0, colon).c_str());
      shotFile_ = s.substr(colon + 1);
    }
  }
  stage::markScriptStart(true);  // the app has printed it already when PEER_T0 is set
  if (!empty) readAssets();
}

void PeerWorkload::readAssets() {
  const char* dir = std::getenv("PEER_ASSETS");
  const std::filesystem::path assets = dir ? dir : "";
  if (!dir) stage::logInfo("Peer workload: PEER_ASSETS is not set; plain squares stand in for its pictures");
  background_ = image(assets, "bg.png");
  dot_ = image(assets, "particle.png");
  star_ = image(assets, "sprite.png");
  std::string error;
  font_ = stage::Font::open("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "", "DejaVuSans", error);
  if (!font_) stage::logWarning("Peer workload: no DejaVu Sans (" + error + "); the fallback font draws the label");
}

void PeerWorkload::start() {
  auto* render = world().system<stage::RenderSystem>();
  const stage::RenderBackend* backend = render ? render->backend() : nullptr;
  out("PEER renderer=" + (backend ? backend->name() : std::string("none")));
  // The frame's delta drives nothing here: no steps of the world's own, no real-time effects.
  maximumDeltaTime_ = world().time().maximumDeltaTime;
  world().mutableTime().maximumDeltaTime = 0;
  if (!empty) build();
}

// The world's clock outlives the scene: the next scene must find time passing again.
void PeerWorkload::onDestroy() {
  if (maximumDeltaTime_) world().mutableTime().maximumDeltaTime = *maximumDeltaTime_;
}

void PeerWorkload::build() {
  stage::World& w = world();
  physics_ = &stage::installPhysics(w);
  physics_->setGravity({0, -9.81f * 64 / kPixelsPerUnit});

  stage::SceneObject* bg = w.createObject("Background");
  bg->transform().setPosition(at(640, 360, 5));
  auto* bgr = bg->addComponent<stage::SpriteRenderer>();
  bgr->setSprite(background_);
  bgr->sortingOrder = -10;

  stage::SceneObject* ground = w.createObject("Ground");
  ground->transform().setPosition(at(640, 700));
  ground->transform().setLocalScale({12.8f, 0.2f, 1});
  auto* gr = ground->addComponent<stage::SpriteRenderer>();
  gr->setSprite(solid({0.35f, 0.25f, 0.15f, 1}));
  gr->sortingOrder = 0;
  ground->addComponent<stage::BoxCollider2D>()->size = {1, 1};
  for (double x : {-10.0, 1290.0}) {
    stage::SceneObject* wall = w.createObject("Wall");
    wall->transform().setPosition(at(x, 360));
    wall->addComponent<stage::BoxCollider2D>()->size = {0.2f, 14.4f};
  }

  const auto box = solid({0.9f, 0.3f, 0.3f, 1});
  const auto dot = dot_;
  for (int i = 0; i < kBodies; ++i) {
    stage::SceneObject* b = w.createObject("Body " + std::to_string(i));
    b->transform().setPosition(at(200 + 44 * i, -50 - 30 * i));
    auto* r = b->addComponent<stage::SpriteRenderer>();
    r->sortingOrder = 1;
    if (i % 2 == 0) {
      r->setSprite(box);
      b->transform().setLocalScale({0.4f, 0.4f, 1});
      b->addComponent<stage::BoxCollider2D>()->size = {1, 1};
    } else {
      r->setSprite(dot);
      r->color = {0.3f, 0.4f, 0.95f, 1};
      b->transform().setLocalScale({5, 5, 1});  // the 8 px dot drawn 40 px across
      b->addComponent<stage::CircleCollider2D>()->radius = 0.04f;
    }
    bodies_[i] = b->addComponent<stage::Rigidbody2D>();
  }

  const auto star = star_;
  for (int i = 0; i < kSprites; ++i) {
    stage::SceneObject* s = w.createObject("Sprite " + std::to_string(i));
    sprites_[i] = s->addComponent<stage::SpriteRenderer>();
    sprites_[i]->setSprite(star);
    sprites_[i]->sortingOrder = 2;
  }

  stage::SceneObject* em = w.createObject("Emitter");
  emitter_ = em->addComponent<stage::ParticleSystem>();
  emitter_->sortingOrder = 3;
  emitter_->maxParticles = 200;
  emitter_->startLifetime = 2;
  emitter_->emissionRate = 100;
  emitter_->startSpeed = 1;  // 100 px/s, the middle of 50-150
  emitter_->startSize = 0.08f;
  emitter_->shapeAngle = 360;
  emitter_->shapeRadius = 0;
  emitter_->gravityModifier = 200 / kPixelsPerUnit / 9.81f;
  emitter_->colorOverLifetime = {{0, {1, 1, 1, 1}}, {1, {1, 1, 1, 0}}};
  emitter_->setSprite(dot);
  emitter_->play();

  stage::SceneObject* canvas = w.createObject("Canvas");
  canvas->addComponent<stage::Canvas>();
  stage::SceneObject* labelObj = w.createObject("Label", canvas);
  auto* rt = labelObj->addComponent<stage::RectTransform>();
  rt->anchorMin = rt->anchorMax = rt->pivot = {0, 1};
  rt->anchoredPosition = {12, -8};
  rt->sizeDelta = {1000, 32};
  label_ = labelObj->addComponent<stage::Text>();
  if (font_) label_->setFont(font_);
  label_->fontSize = 20;
  label_->horizontalOverflow = stage::HorizontalWrapMode::Overflow;
  label_->color = stage::Color::white();
}

void PeerWorkload::update() {
  ++frame_;
  const double now = wallSeconds();
  if (frame_ == 2) {
    firstPresent_ = lastPresent_ = now;
    stage::markFirstFrame(true);  // printed by the present that showed it, if there was one
    if (empty) {
      stage::requestQuit();
      return;
    }
  }
  if (frame_ >= 2) lastPresent_ = now;  // frame_ - 1 frames presented
  if (frame_ - 1 == shotFrame_ && !shotFile_.empty()) {
    std::string error;
    auto* render = world().system<stage::RenderSystem>();
    if (!render || !render->screenshotNow(shotFile_, error)) stage::logError("Peer workload: screenshot failed: " + error);
  }
  if (frame_ - 1 >= frames_) {
    finish();
    return;
  }
  if (empty) return;

  const int k = frame_;
  const double t = k * kStep;
  const double tx = 640 + 560 * std::sin(0.83 * t), ty = 360 + 300 * std::sin(1.37 * t + 0.5);
  for (int i = 0; i < kSprites; ++i) {
    const double x = 100 + (i % 10) * 120 + 20 * std::sin(1.3 * t + 0.7 * i);
    const double y = 110 + (i / 10) * 90 + 15 * std::cos(1.1 * t + 0.37 * i);
    const double r = 0.5 * std::sin(0.9 * t + i);
    const bool hit = peerTapHit(i, tx - x, ty - y, r);
    if (hit) ++hits_;
    stage::Transform& tr = sprites_[i]->object().transform();
    tr.setPosition(at(x, y));
    tr.setLocalRotation(static_cast<float>(-r * 180 / kPi));  // y down on screen: clockwise
    sprites_[i]->color = hit ? stage::Color{1, 0.5f, 0.5f, 1} : stage::Color::white();
  }

  if (k % 30 == 0) {
    const int b = (k / 30) % kBodies;
    bodies_[b]->object().transform().setPosition(at(200 + 44 * b, -50));
    bodies_[b]->object().transform().setLocalRotation(0);
    bodies_[b]->setVelocity({0, 0});
    bodies_[b]->setAngularVelocity(0);
  }
  if (physics_) {
    physics_->fixedStep(static_cast<float>(kStep));
    ++physicsSteps_;
  }

  emitter_->object().transform().setPosition(at(tx, ty));
  emitter_->simulate(static_cast<float>(kStep));

  if (k % 12 == 1) {
    const double fps = frame_ > 2 && lastPresent_ > firstPresent_ ? (frame_ - 2) / (lastPresent_ - firstPresent_) : 0;
    label_->text = "Twinkle, twinkle  frame " + std::to_string(k) + "  taps " + std::to_string(hits_) + "  fps " +
                   std::to_string(static_cast<int>(fps + 0.5));
  }
}

void PeerWorkload::finish() {
  const int frames = frame_ - 1;
  const double loop = lastPresent_ - firstPresent_;
  char b[256];
  double ySum = 0;
  for (auto* body : bodies_)
    if (body) ySum += 360 - body->object().transform().position().y * kPixelsPerUnit;
  std::snprintf(b, sizeof b, "PEER frames=%d loop_s=%.3f fps=%.1f hits=%lld physics_steps=%lld bodies_y_sum=%.0f particles=%zu",
                frames, loop, loop > 0 ? (frames - 1) / loop : 0.0, static_cast<long long>(hits_),
                static_cast<long long>(physicsSteps_), ySum, emitter_ ? emitter_->particleCount() : std::size_t{0});
  out(b);
  stage::requestQuit();
}

}  // namespace rhymes
