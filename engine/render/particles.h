#pragma once
// Particle effects, and the world system that simulates particles and trails and draws them.
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/math.h"
#include "engine/core/world.h"
#include "engine/render/draw_list.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"

namespace stage {

class Camera;
class EffectsSystem;
class RenderSystem;
class TrailRenderer;

// A burst: count particles at time seconds into each cycle of the system's duration.
struct ParticleBurst {
  float time = 0;
  int count = 0;
  bool operator==(const ParticleBurst&) const = default;
};

// A key of a size curve: at t (0..1 of a particle's life) the start size is multiplied by value.
struct SizeKey {
  float t = 0;
  float value = 1;
  bool operator==(const SizeKey&) const = default;
};

// A key of a colour curve: at t (0..1 of a particle's life) the start colour is multiplied by color.
struct ColorKey {
  float t = 0;
  Color color;
  bool operator==(const ColorKey&) const = default;
};

// Reads {"time": s, "count": n} or [s, n].
template <>
struct FieldCodec<ParticleBurst, void> {
  static bool read(const nlohmann::json& j, ParticleBurst& v, FieldReader& r);
};
// Reads [t, value].
template <>
struct FieldCodec<SizeKey, void> {
  static bool read(const nlohmann::json& j, SizeKey& v, FieldReader& r);
};
// Reads [t, r, g, b] or [t, r, g, b, a].
template <>
struct FieldCodec<ColorKey, void> {
  static bool read(const nlohmann::json& j, ColorKey& v, FieldReader& r);
};
nlohmann::json toJson(const ParticleBurst& b);
nlohmann::json toJson(const SizeKey& k);
nlohmann::json toJson(const ColorKey& k);

// The value of a piecewise-linear curve at t, held flat beyond its first and last keys; 1 for
// no keys. Keys are expected in increasing t.
float evaluate(const std::vector<SizeKey>& keys, float t);
Color evaluate(const std::vector<ColorKey>& keys, float t);

// Where live particles are kept: Local moves them with the object, World leaves them where
// they were emitted.
enum class SimulationSpace { Local, World };

// Emits and draws particles at its object. All settings are designer fields, so clones of a
// template behave like the template. The object's lossy scale (the mean of |x| and |y|)
// scales the whole effect: emission radius, speeds, gravity and sizes; in World space a
// particle keeps the scale it was emitted with. Runs in the world's effects phase, with or
// without drawing; randomness comes from stage::random().
class ParticleSystem : public Renderer {
 public:
  static void describe(Describe<ParticleSystem>& d);
  ~ParticleSystem() override;

  // ---- settings ----
  bool looping = true;
  bool playOnAwake = true;  // plays each time the component is enabled
  float startLifetime = 5;  // seconds
  float startSpeed = 5;     // units per second
  float startSize = 1;      // diameter in units
  Color startColor = Color::white();
  float startRotation = 0;    // degrees
  float gravityModifier = 0;  // times 9.81 units/s² downwards
  float emissionRate = 10;    // particles per second while emitting
  std::vector<ParticleBurst> bursts;
  float shapeAngle = 25;    // spread in degrees around local +y; 360 is every direction
  float shapeRadius = 1;    // particles start within this distance of the object
  std::vector<SizeKey> sizeOverLifetime;
  std::vector<ColorKey> colorOverLifetime;
  AssetRef<Sprite> sprite;  // none: a soft round dot
  int maxParticles = 1000;
  SimulationSpace simulationSpace = SimulationSpace::World;

  // Seconds per cycle (a looping system repeats its bursts each cycle).
  float duration() const { return duration_; }
  void setDuration(float seconds) { duration_ = seconds; }
  // Applies to particles emitted from now on.
  void setStartColor(Color c) { startColor = c; }
  // Sets the sprite from code; its name stands for the asset path.
  void setSprite(std::shared_ptr<Sprite> s);

  // ---- playback ----
  // Starts emitting from the beginning of a cycle; nothing changes if already emitting.
  void play();
  // Stops emitting; live particles finish their lives.
  void stop();
  // Removes every live particle.
  void clear();
  // Emitting, or particles still alive.
  bool isPlaying() const { return running_ || !particles_.empty(); }
  // Running and the emission switch on.
  bool isEmitting() const { return running_ && emissionEnabled_; }
  // The emission switch: off, no particles are emitted but the cycle clock keeps running.
  void setEmissionEnabled(bool on) { emissionEnabled_ = on; }
  bool emissionEnabled() const { return emissionEnabled_; }
  // Emits count particles now (the emission switch and maxParticles still apply).
  void emit(int count);
  std::size_t particleCount() const { return particles_.size(); }
  // Seconds into the current cycle.
  float cycleTime() const { return cycleTime_; }

  // A live particle in world terms, oldest first.
  struct View {
    Vec2 position;
    float size = 0;  // diameter in world units
    Color color;
    float rotation = 0;  // degrees
  };
  std::vector<View> views() const;

  // Advances by dt seconds: ages and moves particles, then emits. The effects phase calls it.
  void simulate(float dt);
  // Adds one item with every live particle, or nothing when none is visible.
  void collect(DrawList& list, const Camera& camera, Vec2 screenSize) const;

  bool worldBounds(Vec2& min, Vec2& max) const override;
  void onEnable() override;
  void onDisable() override;

  // The soft round dot particles are drawn with when they have no sprite (made once).
  static const std::shared_ptr<Texture>& defaultDot();

 private:
  struct Particle {
    Vec2 position;  // in the simulation space
    Vec2 velocity;
    float age = 0, lifetime = 1;
    float size = 1;  // start size (World: with the emission scale applied)
    float gravityScale = 1;  // World: the emission scale
    Color color;
    float rotation = 0;
  };
  // Settings that cannot work are reported once and replaced for the run.
  void checkSettings();
  float effectiveDuration() const;
  void spawn(float preAge);
  void unregister();

  float duration_ = 5;
  bool emissionEnabled_ = true;
  bool running_ = false;
  float cycleTime_ = 0;
  float rateCarry_ = 0;
  bool badDurationLogged_ = false;
  std::vector<Particle> particles_;
  EffectsSystem* system_ = nullptr;
  friend class EffectsSystem;
};

// Runs particle systems and trails in the effects phase and adds them to the drawn frame
// through the RenderSystem when there is one. Components register while enabled on an active
// object; it holds no ownership.
class EffectsSystem : public WorldSystem, public DrawContributor {
 public:
  explicit EffectsSystem(World& world);
  ~EffectsSystem() override;
  EffectsSystem(const EffectsSystem&) = delete;
  EffectsSystem& operator=(const EffectsSystem&) = delete;

  void add(ParticleSystem* p);
  void remove(ParticleSystem* p);
  void add(TrailRenderer* t);
  void remove(TrailRenderer* t);
  std::size_t particleSystemCount() const;
  std::size_t trailCount() const;

  void effects(float dt) override;
  void render() override;
  void collect(DrawList& list, Vec2 screenSize) override;

 private:
  void attachRenderer();
  World& world_;
  RenderSystem* renderer_ = nullptr;
  // Removals while walking only empty a slot; the walk compacts afterwards.
  std::vector<ParticleSystem*> particles_;
  std::vector<TrailRenderer*> trails_;
  int walking_ = 0;
};

// The world's effects system, created and added on first use.
EffectsSystem& effectsSystem(World& world);

// A world point in draw space (pixels, top-left origin) as the camera sees it, with the
// screen of the given size: the mapping sprites are drawn with.
Vec2 worldToDrawPoint(const Camera& camera, Vec2 world, Vec2 screenSize);

// Registers ParticleSystem and TrailRenderer under their scene-file names.
void registerEffectTypes();

}  // namespace stage
