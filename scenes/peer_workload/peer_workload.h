#pragma once
// The cross-engine benchmark scene: 60 tappable sprites under a simulated finger, 20 falling
// bodies, an emitter following the finger and a label, all on a fixed 1/60 s per frame whatever
// the real rate. Reads PEER_FRAMES (default 600), PEER_T0 (process start, epoch seconds),
// PEER_ASSETS (the folder with bg.png, sprite.png, particle.png) and PEER_SHOT ("300:/tmp/x.png");
// prints "PEER ..." lines and quits by itself.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace stage {
class SpriteRenderer;
class Rigidbody2D;
class ParticleSystem;
class Text;
class PhysicsSystem;
class Font;
struct Sprite;
}  // namespace stage

namespace rhymes {

// Hit test of sprite i at the finger, in pixels (y down), the sprite's rotation r in radians.
bool peerTapHit(int i, double dx, double dy, double r);

class PeerWorkload : public stage::Component {
 public:
  static void describe(stage::Describe<PeerWorkload>& d);

  bool empty = false;  // one cleared frame, its time, and quit

  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;

 private:
  void readAssets();
  void build();
  void finish();

  static constexpr int kSprites = 60, kBodies = 20;
  int frames_ = 600;
  int frame_ = 0;  // frames begun by this scene
  int shotFrame_ = -1;
  std::string shotFile_;
  std::optional<float> maximumDeltaTime_;  // the world's own, given back when the scene goes
  double firstPresent_ = 0, lastPresent_ = 0;
  std::int64_t hits_ = 0;
  std::int64_t physicsSteps_ = 0;
  std::array<stage::SpriteRenderer*, kSprites> sprites_{};
  std::array<stage::Rigidbody2D*, kBodies> bodies_{};
  stage::ParticleSystem* emitter_ = nullptr;
  stage::Text* label_ = nullptr;
  stage::PhysicsSystem* physics_ = nullptr;
  // Read and decoded when the scene loads, while a window may still be opening.
  std::shared_ptr<stage::Sprite> background_, dot_, star_;
  std::shared_ptr<stage::Font> font_;
};

}  // namespace rhymes
