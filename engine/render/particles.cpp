#include "engine/render/particles.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/scene_object.h"
#include "engine/render/camera.h"
#include "engine/render/render_system.h"
#include "engine/render/trail.h"

namespace stage {
namespace {

constexpr float kGravity = 9.81f;
constexpr float kFallbackDuration = 5;

float radians(float degrees) { return degrees * std::numbers::pi_v<float> / 180.0f; }

// The object's world mapping: origin, images of the local axes, scale and rotation.
struct Frame {
  Vec2 origin, ax, ay;
  float scale = 1;
  float rotation = 0;
  Vec2 apply(Vec2 p) const { return origin + ax * p.x + ay * p.y; }
  Vec2 applyLinear(Vec2 v) const { return ax * v.x + ay * v.y; }
  // The local vector whose image is w; zero when the mapping collapses.
  Vec2 invertLinear(Vec2 w) const {
    const float det = ax.x * ay.y - ay.x * ax.y;
    if (std::fabs(det) < 1e-12f) return {};
    return {(ay.y * w.x - ay.x * w.y) / det, (ax.x * w.y - ax.y * w.x) / det};
  }
};

Frame frameOf(const Transform& t) {
  Frame f;
  f.origin = t.transformPoint({0, 0});
  f.ax = t.transformPoint({1, 0}) - f.origin;
  f.ay = t.transformPoint({0, 1}) - f.origin;
  const Vec3 s = t.lossyScale();
  f.scale = (std::fabs(s.x) + std::fabs(s.y)) * 0.5f;
  f.rotation = t.rotation();
  return f;
}

// Gravity in the simulation space: straight down in the world whichever way the object turns,
// scaled with the effect.
Vec2 gravityIn(SimulationSpace space, float modifier, float particleScale, const Frame& f) {
  if (modifier == 0) return {};
  if (space == SimulationSpace::World) return {0, -kGravity * modifier * particleScale};
  return f.invertLinear({0, -kGravity * modifier * f.scale});
}

Color multiply(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

bool readNumbers(const Json& j, float* out, std::size_t minCount, std::size_t maxCount, FieldReader& r,
                 const char* what) {
  if (!j.is_array() || j.size() < minCount || j.size() > maxCount)
    return detail::fail(r, std::string("expected ") + what + ", got " + jsonTypeName(j));
  for (std::size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) return detail::fail(r, std::string("expected ") + what + " of numbers");
    out[i] = j[i].get<float>();
  }
  return true;
}

template <class Key>
bool sortedByT(const std::vector<Key>& keys) {
  return std::is_sorted(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.t < b.t; });
}

// Where t falls among the keys: the pair around it and the blend between them.
template <class Key>
void locate(const std::vector<Key>& keys, float t, std::size_t& lo, std::size_t& hi, float& f) {
  lo = hi = 0;
  f = 0;
  if (t <= keys.front().t) return;
  if (t >= keys.back().t) {
    lo = hi = keys.size() - 1;
    return;
  }
  hi = 1;
  while (hi < keys.size() - 1 && keys[hi].t < t) ++hi;
  lo = hi - 1;
  const float span = keys[hi].t - keys[lo].t;
  f = span > 0 ? (t - keys[lo].t) / span : 1.0f;
}

}  // namespace

// ---- curves and their codecs ----

float evaluate(const std::vector<SizeKey>& keys, float t) {
  if (keys.empty()) return 1;
  std::size_t lo, hi;
  float f;
  locate(keys, t, lo, hi, f);
  return lerp(keys[lo].value, keys[hi].value, f);
}

Color evaluate(const std::vector<ColorKey>& keys, float t) {
  if (keys.empty()) return Color::white();
  std::size_t lo, hi;
  float f;
  locate(keys, t, lo, hi, f);
  return Color::lerp(keys[lo].color, keys[hi].color, f);
}

bool FieldCodec<ParticleBurst, void>::read(const Json& j, ParticleBurst& v, FieldReader& r) {
  ParticleBurst b;
  if (j.is_object()) {
    auto t = j.find("time"), c = j.find("count");
    if (t == j.end() || !t->is_number() || c == j.end() || !c->is_number_integer())
      return detail::fail(r, "expected a burst {\"time\": seconds, \"count\": n}");
    b.time = t->get<float>();
    b.count = c->get<int>();
  } else {
    float f[2] = {0, 0};
    if (!readNumbers(j, f, 2, 2, r, "a burst {\"time\": seconds, \"count\": n} or [seconds, n]")) return false;
    if (f[1] != std::floor(f[1])) return detail::fail(r, "a burst's count must be a whole number");
    b.time = f[0];
    b.count = static_cast<int>(f[1]);
  }
  if (b.count < 0) return detail::fail(r, "a burst's count must not be negative");
  if (!(b.time >= 0)) return detail::fail(r, "a burst's time must not be negative");
  v = b;
  return true;
}

bool FieldCodec<SizeKey, void>::read(const Json& j, SizeKey& v, FieldReader& r) {
  float f[2] = {0, 1};
  if (!readNumbers(j, f, 2, 2, r, "a size key [t, value]")) return false;
  v = {f[0], f[1]};
  return true;
}

bool FieldCodec<ColorKey, void>::read(const Json& j, ColorKey& v, FieldReader& r) {
  float f[5] = {0, 1, 1, 1, 1};
  if (!readNumbers(j, f, 4, 5, r, "a colour key [t, r, g, b] or [t, r, g, b, a]")) return false;
  v = {f[0], {f[1], f[2], f[3], f[4]}};
  return true;
}

Json toJson(const ParticleBurst& b) { return Json{{"time", b.time}, {"count", b.count}}; }
Json toJson(const SizeKey& k) { return Json::array({k.t, k.value}); }
Json toJson(const ColorKey& k) { return Json::array({k.t, k.color.r, k.color.g, k.color.b, k.color.a}); }

// ---- ParticleSystem ----

void ParticleSystem::describe(Describe<ParticleSystem>& d) {
  d.inherit<Renderer>()
      .field("duration", &ParticleSystem::duration_)
      .field("looping", &ParticleSystem::looping)
      .field("playOnAwake", &ParticleSystem::playOnAwake)
      .field("startLifetime", &ParticleSystem::startLifetime)
      .field("startSpeed", &ParticleSystem::startSpeed)
      .field("startSize", &ParticleSystem::startSize)
      .field("startColor", &ParticleSystem::startColor)
      .field("startRotation", &ParticleSystem::startRotation)
      .field("gravityModifier", &ParticleSystem::gravityModifier)
      .field("emissionEnabled", &ParticleSystem::emissionEnabled_)
      .field("emissionRate", &ParticleSystem::emissionRate)
      .field("bursts", &ParticleSystem::bursts)
      .field("shapeAngle", &ParticleSystem::shapeAngle)
      .field("shapeRadius", &ParticleSystem::shapeRadius)
      .field("sizeOverLifetime", &ParticleSystem::sizeOverLifetime)
      .field("colorOverLifetime", &ParticleSystem::colorOverLifetime)
      .field("sprite", &ParticleSystem::sprite)
      .field("maxParticles", &ParticleSystem::maxParticles)
      .field("simulationSpace", &ParticleSystem::simulationSpace,
             {{"World", SimulationSpace::World}, {"Local", SimulationSpace::Local},
              {"world", SimulationSpace::World}, {"local", SimulationSpace::Local}})
      .op("play", &ParticleSystem::play)
      .op("stop", &ParticleSystem::stop)
      .op("clear", &ParticleSystem::clear)
      .state([](const ParticleSystem& p, Json& j) {
        j["playing"] = p.isPlaying();
        j["emitting"] = p.isEmitting();
        j["particleCount"] = p.particleCount();
      });
}

ParticleSystem::~ParticleSystem() { unregister(); }

void ParticleSystem::setSprite(std::shared_ptr<Sprite> s) {
  sprite.path = s ? s->name : std::string();
  sprite.asset = std::move(s);
}

void ParticleSystem::onEnable() {
  if (!system_) {
    system_ = &effectsSystem(world());
    system_->add(this);
  }
  checkSettings();
  if (playOnAwake) play();
}

void ParticleSystem::onDisable() {
  unregister();
  running_ = false;
  particles_.clear();
}

void ParticleSystem::unregister() {
  if (!system_) return;
  system_->remove(this);
  system_ = nullptr;
}

void ParticleSystem::checkSettings() {
  auto where = [&] { return "ParticleSystem on '" + object().path() + "': "; };
  if (!(duration_ > 0) && !badDurationLogged_) {
    logWarning(where() + "duration must be positive (got " + std::to_string(duration_) + "); it runs " +
               std::to_string(static_cast<int>(kFallbackDuration)) + " s cycles");
    badDurationLogged_ = true;
  }
  if (!sortedByT(sizeOverLifetime)) {
    logWarning(where() + "sizeOverLifetime keys are not in increasing t; they were sorted");
    std::stable_sort(sizeOverLifetime.begin(), sizeOverLifetime.end(),
                     [](const SizeKey& a, const SizeKey& b) { return a.t < b.t; });
  }
  if (!sortedByT(colorOverLifetime)) {
    logWarning(where() + "colorOverLifetime keys are not in increasing t; they were sorted");
    std::stable_sort(colorOverLifetime.begin(), colorOverLifetime.end(),
                     [](const ColorKey& a, const ColorKey& b) { return a.t < b.t; });
  }
}

float ParticleSystem::effectiveDuration() const {
  return duration_ > 0 && std::isfinite(duration_) ? duration_ : kFallbackDuration;
}

void ParticleSystem::play() {
  if (running_) return;
  checkSettings();
  running_ = true;
  cycleTime_ = 0;
  rateCarry_ = 0;
}

void ParticleSystem::stop() { running_ = false; }

void ParticleSystem::clear() { particles_.clear(); }

void ParticleSystem::emit(int count) {
  for (int i = 0; i < count; ++i) spawn(0);
}

void ParticleSystem::spawn(float preAge) {
  if (!emissionEnabled_ || static_cast<long long>(particles_.size()) >= static_cast<long long>(maxParticles)) return;
  if (!(startLifetime > 0) || preAge >= startLifetime) return;
  const Frame f = frameOf(transform());
  // Always the same draws per particle, so a run is reproducible from the seed.
  const float spread = std::clamp(shapeAngle, 0.0f, 360.0f) * 0.5f;
  const float angle = radians(random().range(-spread, spread));
  const float reach = std::sqrt(random().value()) * std::max(shapeRadius, 0.0f);
  const Vec2 dir{-std::sin(angle), std::cos(angle)};  // +y turned counter-clockwise

  Particle p;
  p.lifetime = startLifetime;
  p.color = startColor;
  if (simulationSpace == SimulationSpace::World) {
    p.position = f.apply(dir * reach);
    p.velocity = f.applyLinear(dir * startSpeed);
    p.size = startSize * f.scale;
    p.gravityScale = f.scale;
    p.rotation = startRotation + f.rotation;
  } else {
    p.position = dir * reach;
    p.velocity = dir * startSpeed;
    p.size = startSize;
    p.rotation = startRotation;
  }
  // Emitted part-way through the step: it has already lived the rest of it.
  if (preAge > 0) {
    p.age = preAge;
    p.velocity += gravityIn(simulationSpace, gravityModifier, p.gravityScale, f) * preAge;
    p.position += p.velocity * preAge;
  }
  particles_.push_back(p);
}

void ParticleSystem::simulate(float dt) {
  if (!(dt > 0)) return;
  const Frame f = frameOf(transform());
  for (Particle& p : particles_) {
    p.age += dt;
    p.velocity += gravityIn(simulationSpace, gravityModifier, p.gravityScale, f) * dt;
    p.position += p.velocity * dt;
  }
  // The tiny margin keeps a particle from outliving its lifetime by a rounding error.
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime - 1e-5f; });
  if (!running_) return;

  const float cycle = effectiveDuration();
  float t0 = cycleTime_, t1 = cycleTime_ + dt;
  for (;;) {
    // Frame deltas add up with rounding errors: a clock within a microsecond of the end is there.
    const bool ends = t1 >= cycle - 1e-6f;
    const float end = ends ? cycle : t1;
    if (emissionEnabled_) {
      // A burst at the very end of a one-shot cycle still fires.
      for (const ParticleBurst& b : bursts)
        if (b.time >= t0 && (b.time < end || (ends && !looping && b.time <= cycle)))
          for (int i = 0; i < b.count; ++i) spawn(t1 - b.time);
      if (emissionRate > 0) {
        // Spread evenly over the step: particle k is due when the carry reaches k.
        const float before = rateCarry_;
        rateCarry_ += emissionRate * (end - t0);
        const int n = static_cast<int>(std::floor(rateCarry_));
        for (int k = 1; k <= n; ++k) spawn(t1 - (t0 + (static_cast<float>(k) - before) / emissionRate));
        rateCarry_ -= static_cast<float>(n);
      }
    }
    if (!ends) {
      cycleTime_ = t1;
      return;
    }
    if (!looping) {
      cycleTime_ = cycle;
      running_ = false;
      return;
    }
    t0 = 0;
    t1 = std::max(t1 - cycle, 0.0f);
  }
}

std::vector<ParticleSystem::View> ParticleSystem::views() const {
  std::vector<View> out;
  out.reserve(particles_.size());
  const Frame f = frameOf(transform());
  const bool local = simulationSpace == SimulationSpace::Local;
  for (const Particle& p : particles_) {
    const float life = p.lifetime > 0 ? clamp01(p.age / p.lifetime) : 1.0f;
    View v;
    v.position = local ? f.apply(p.position) : p.position;
    v.size = p.size * (local ? f.scale : 1.0f) * evaluate(sizeOverLifetime, life);
    v.color = multiply(p.color, evaluate(colorOverLifetime, life));
    v.rotation = p.rotation + (local ? f.rotation : 0.0f);
    out.push_back(v);
  }
  return out;
}

bool ParticleSystem::worldBounds(Vec2& min, Vec2& max) const {
  bool any = false;
  for (const View& v : views()) {
    if (v.size <= 0 || v.color.a <= 0) continue;
    const float r = v.size * 0.75f;  // covers a turned square of that diameter
    const Vec2 lo{v.position.x - r, v.position.y - r}, hi{v.position.x + r, v.position.y + r};
    if (!any) {
      min = lo;
      max = hi;
      any = true;
    } else {
      min = {std::min(min.x, lo.x), std::min(min.y, lo.y)};
      max = {std::max(max.x, hi.x), std::max(max.y, hi.y)};
    }
  }
  return any;
}

void ParticleSystem::collect(DrawList& list, const Camera& camera, Vec2 screenSize) const {
  if (particles_.empty()) return;
  DrawItem item;
  float aspect = 1;
  Vec2 uv0{0, 0}, uv1{1, 1};
  const Sprite* s = sprite.get();
  if (s && s->texture && s->w > 0 && s->h > 0) {
    item.texture = s->texture;
    const float tw = static_cast<float>(s->texture->width()), th = static_cast<float>(s->texture->height());
    uv0 = {s->x / tw, s->y / th};
    uv1 = {(static_cast<float>(s->x) + static_cast<float>(s->w)) / tw, (static_cast<float>(s->y) + static_cast<float>(s->h)) / th};
    aspect = static_cast<float>(s->w) / static_cast<float>(s->h);
  } else {
    item.texture = defaultDot();
  }

  const std::vector<View> vs = views();
  item.vertices.reserve(vs.size() * 4);
  item.indices.reserve(vs.size() * 6);
  float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
  for (const View& v : vs) {
    if (v.size <= 0 || v.color.a <= 0) continue;
    const float hx = v.size * aspect * 0.5f, hy = v.size * 0.5f;
    const float a = radians(v.rotation), c = std::cos(a), sn = std::sin(a);
    auto corner = [&](float x, float y) {
      const Vec2 w{v.position.x + x * c - y * sn, v.position.y + x * sn + y * c};
      const Vec2 d = worldToDrawPoint(camera, w, screenSize);
      minX = std::min(minX, d.x);
      maxX = std::max(maxX, d.x);
      minY = std::min(minY, d.y);
      maxY = std::max(maxY, d.y);
      return d;
    };
    const int base = static_cast<int>(item.vertices.size());
    item.vertices.push_back({corner(-hx, hy), v.color, {uv0.x, uv0.y}});
    item.vertices.push_back({corner(hx, hy), v.color, {uv1.x, uv0.y}});
    item.vertices.push_back({corner(hx, -hy), v.color, {uv1.x, uv1.y}});
    item.vertices.push_back({corner(-hx, -hy), v.color, {uv0.x, uv1.y}});
    for (int i : {0, 1, 2, 0, 2, 3}) item.indices.push_back(base + i);
  }
  if (item.vertices.empty()) return;
  if (maxX <= 0 || maxY <= 0 || minX >= screenSize.x || minY >= screenSize.y) return;  // off screen
  item.layer = kLayerWorld;
  item.sortingOrder = sortingOrder;
  item.queue = renderQueue();
  item.depth = transform().position().z;
  item.sequence = object().creationIndex();
  list.add(std::move(item));
}

const std::shared_ptr<Texture>& ParticleSystem::defaultDot() {
  static const std::shared_ptr<Texture> dot = [] {
    constexpr int n = 64;
    auto t = std::make_shared<Texture>(n, n, "particle-dot");
    auto& px = t->pixels();
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        // Opaque core, then a smooth fall to nothing at the rim.
        const float dx = (static_cast<float>(x) + 0.5f) / n * 2 - 1, dy = (static_cast<float>(y) + 0.5f) / n * 2 - 1;
        const float e = clamp01((1.0f - std::sqrt(dx * dx + dy * dy)) / 0.4f);
        const float alpha = e * e * (3 - 2 * e);
        std::uint8_t* p = &px[(static_cast<std::size_t>(y) * n + static_cast<std::size_t>(x)) * 4];
        p[0] = p[1] = p[2] = 255;
        p[3] = static_cast<std::uint8_t>(std::lround(alpha * 255));
      }
    t->touch();
    return t;
  }();
  return dot;
}

// ---- EffectsSystem ----

EffectsSystem::EffectsSystem(World& world) : world_(world) { attachRenderer(); }

EffectsSystem::~EffectsSystem() {
  // Components still listed (the world's end) forget this system.
  for (ParticleSystem* p : particles_)
    if (p) p->system_ = nullptr;
  for (TrailRenderer* t : trails_)
    if (t) t->system_ = nullptr;
  // At the world's end the renderer may have gone first: only one still among the world's
  // systems is told.
  if (renderer_ && world_.system<RenderSystem>() == renderer_) renderer_->removeContributor(this);
}

void EffectsSystem::attachRenderer() {
  if (renderer_) return;
  if (RenderSystem* r = world_.system<RenderSystem>()) {
    r->addContributor(this);
    renderer_ = r;
  }
}

namespace {
template <class T>
void listIn(std::vector<T*>& list, T* item) {
  if (item && std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}
template <class T>
void unlistFrom(std::vector<T*>& list, T* item, bool walking) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end()) return;
  if (walking) *it = nullptr;
  else list.erase(it);
}
template <class T>
std::size_t live(const std::vector<T*>& list) {
  return static_cast<std::size_t>(std::count_if(list.begin(), list.end(), [](T* p) { return p != nullptr; }));
}
}  // namespace

void EffectsSystem::add(ParticleSystem* p) { listIn(particles_, p); }
void EffectsSystem::remove(ParticleSystem* p) { unlistFrom(particles_, p, walking_ > 0); }
void EffectsSystem::add(TrailRenderer* t) { listIn(trails_, t); }
void EffectsSystem::remove(TrailRenderer* t) { unlistFrom(trails_, t, walking_ > 0); }
std::size_t EffectsSystem::particleSystemCount() const { return live(particles_); }
std::size_t EffectsSystem::trailCount() const { return live(trails_); }

void EffectsSystem::effects(float dt) {
  ++walking_;
  // By index: what registers during the walk runs too.
  for (std::size_t i = 0; i < particles_.size(); ++i)
    if (ParticleSystem* p = particles_[i]; p && p->isVisible()) p->simulate(dt);
  for (std::size_t i = 0; i < trails_.size(); ++i)
    if (TrailRenderer* t = trails_[i]; t && t->isVisible()) t->simulate();
  if (--walking_ == 0) {
    std::erase(particles_, nullptr);
    std::erase(trails_, nullptr);
  }
}

void EffectsSystem::render() { attachRenderer(); }

void EffectsSystem::collect(DrawList& list, Vec2 screenSize) {
  Camera* cam = Camera::main();
  // The render system reports a missing camera; the world is simply not drawn.
  if (!cam || &cam->world() != &world_ || cam->orthographicSize <= 0 || screenSize.y <= 0) return;
  for (ParticleSystem* p : particles_)
    if (p && p->isVisible()) p->collect(list, *cam, screenSize);
  for (TrailRenderer* t : trails_)
    if (t && t->isVisible()) t->collect(list, *cam, screenSize);
}

EffectsSystem& effectsSystem(World& world) {
  if (EffectsSystem* s = world.system<EffectsSystem>()) return *s;
  return *world.addSystem(std::make_unique<EffectsSystem>(world));
}

Vec2 worldToDrawPoint(const Camera& camera, Vec2 world, Vec2 screenSize) {
  // The view keeps its height: the width follows the aspect ratio.
  const float ppu = camera.orthographicSize > 0 ? screenSize.y / (2.0f * camera.orthographicSize) : 0.0f;
  const Vec3 eye = camera.transform().position();
  return {(world.x - eye.x) * ppu + screenSize.x * 0.5f, screenSize.y * 0.5f - (world.y - eye.y) * ppu};
}

void registerEffectTypes() {
  Registry& r = Registry::global();
  r.add<ParticleSystem>("ParticleSystem");
  r.add<TrailRenderer>("TrailRenderer");
}

}  // namespace stage
