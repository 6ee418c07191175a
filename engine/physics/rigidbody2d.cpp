#include "engine/physics/rigidbody2d.h"

#include <box2d/box2d.h>

#include <cmath>
#include <numbers>

#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/physics/physics_system.h"

namespace stage {
namespace {
constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
constexpr float kRadToDeg = 180.0f / std::numbers::pi_v<float>;
}  // namespace

void Rigidbody2D::describe(Describe<Rigidbody2D>& d) {
  d.field("bodyType", &Rigidbody2D::bodyType_,
          {{"Dynamic", RigidbodyType2D::Dynamic},
           {"Kinematic", RigidbodyType2D::Kinematic},
           {"Static", RigidbodyType2D::Static}})
      .field("mass", &Rigidbody2D::mass_)
      .field("drag", &Rigidbody2D::drag_)
      .field("angularDrag", &Rigidbody2D::angularDrag_)
      .field("gravityScale", &Rigidbody2D::gravityScale_)
      .field("freezeRotation", &Rigidbody2D::freezeRotation_);
  // "isKinematic" is another way to write bodyType, so it is read but not copied.
  FieldInfo kinematic;
  kinematic.name = "isKinematic";
  kinematic.read = [](Component& c, const void* j, FieldReader& r) {
    bool v = false;
    if (!FieldCodec<bool>::read(*static_cast<const Json*>(j), v, r)) return false;
    auto& rb = static_cast<Rigidbody2D&>(c);
    if (v)
      rb.bodyType_ = RigidbodyType2D::Kinematic;
    else if (rb.bodyType_ == RigidbodyType2D::Kinematic)
      rb.bodyType_ = RigidbodyType2D::Dynamic;
    return true;
  };
  kinematic.copy = [](Component&, const Component&, const CloneMap&) {};
  kinematic.write = [](const Component& c, void* j) {
    *static_cast<Json*>(j) = static_cast<const Rigidbody2D&>(c).isKinematic();
  };
  d.info().fields.push_back(std::move(kinematic));
  d.state([](const Rigidbody2D& rb, Json& j) {
    static const char* const names[] = {"Dynamic", "Kinematic", "Static"};
    j["bodyType"] = names[static_cast<int>(rb.bodyType_)];
    j["simulated"] = rb.isSimulated();
    j["position"] = toJson(rb.position());
    j["rotation"] = rb.rotation();
    j["velocity"] = toJson(rb.velocity());
    j["angularVelocity"] = rb.angularVelocity();
  });
}

Rigidbody2D::~Rigidbody2D() {
  if (registered_ && system_) system_->removeBody(*this);
}

std::string Rigidbody2D::where() const { return "Rigidbody2D on '" + object().path() + "'"; }

void Rigidbody2D::onEnable() {
  system_ = &installPhysics(world());
  system_->addBody(*this);
}

void Rigidbody2D::onDisable() {
  if (system_) system_->removeBody(*this);
}

void Rigidbody2D::setBodyType(RigidbodyType2D type) {
  bodyType_ = type;
  if (body_) system_->pushBodySettings(*this);
}

void Rigidbody2D::setKinematic(bool kinematic) {
  if (kinematic)
    setBodyType(RigidbodyType2D::Kinematic);
  else if (bodyType_ == RigidbodyType2D::Kinematic)
    setBodyType(RigidbodyType2D::Dynamic);
}

void Rigidbody2D::setMass(float kilograms) {
  if (!std::isfinite(kilograms) || kilograms <= 0) {
    logWarning(where() + ": mass must be above 0 (got " + std::to_string(kilograms) + "); kept " +
               std::to_string(mass_));
    return;
  }
  mass_ = kilograms;
  massDirty_ = true;
  if (body_) system_->applyMass(*this);
}

void Rigidbody2D::setDrag(float drag) {
  if (!std::isfinite(drag) || drag < 0) {
    logWarning(where() + ": drag must be 0 or more (got " + std::to_string(drag) + "); kept " + std::to_string(drag_));
    return;
  }
  drag_ = drag;
  if (body_) body_->SetLinearDamping(drag_);
}

void Rigidbody2D::setAngularDrag(float drag) {
  if (!std::isfinite(drag) || drag < 0) {
    logWarning(where() + ": angularDrag must be 0 or more (got " + std::to_string(drag) + "); kept " +
               std::to_string(angularDrag_));
    return;
  }
  angularDrag_ = drag;
  if (body_) body_->SetAngularDamping(angularDrag_);
}

void Rigidbody2D::setGravityScale(float scale) {
  if (!std::isfinite(scale)) {
    logWarning(where() + ": gravityScale must be finite; kept " + std::to_string(gravityScale_));
    return;
  }
  gravityScale_ = scale;
  if (body_) body_->SetGravityScale(gravityScale_);
}

void Rigidbody2D::setFreezeRotation(bool freeze) {
  freezeRotation_ = freeze;
  if (body_) system_->pushBodySettings(*this);
}

Vec2 Rigidbody2D::velocity() const {
  if (!body_) return velocity_;
  const b2Vec2& v = body_->GetLinearVelocity();
  return {v.x, v.y};
}

void Rigidbody2D::setVelocity(Vec2 v) {
  if (!std::isfinite(v.x) || !std::isfinite(v.y)) {
    logWarning(where() + ": velocity must be finite; ignored");
    return;
  }
  velocity_ = v;
  if (body_) body_->SetLinearVelocity({v.x, v.y});
}

float Rigidbody2D::angularVelocity() const { return body_ ? body_->GetAngularVelocity() * kRadToDeg : angularVelocity_; }

void Rigidbody2D::setAngularVelocity(float degreesPerSecond) {
  if (!std::isfinite(degreesPerSecond)) {
    logWarning(where() + ": angularVelocity must be finite; ignored");
    return;
  }
  angularVelocity_ = degreesPerSecond;
  // Box2D would still turn a fixed-rotation body by a spin set on it.
  if (body_ && !freezeRotation_) body_->SetAngularVelocity(degreesPerSecond * kDegToRad);
}

Vec2 Rigidbody2D::position() const {
  if (!body_) return transform().position().xy();
  const b2Vec2& p = body_->GetPosition();
  return {p.x, p.y};
}

float Rigidbody2D::rotation() const { return body_ ? body_->GetAngle() * kRadToDeg : transform().rotation(); }

void Rigidbody2D::movePosition(Vec2 worldPoint) {
  if (!std::isfinite(worldPoint.x) || !std::isfinite(worldPoint.y)) {
    logWarning(where() + ": movePosition needs a finite point; ignored");
    return;
  }
  target_ = worldPoint;
  hasTarget_ = true;
}

void Rigidbody2D::addForce(Vec2 force, ForceMode2D mode) {
  if (!body_ || body_->GetType() != b2_dynamicBody) return;
  if (!std::isfinite(force.x) || !std::isfinite(force.y)) {
    logWarning(where() + ": addForce needs a finite force; ignored");
    return;
  }
  if (mode == ForceMode2D::Impulse)
    body_->ApplyLinearImpulseToCenter({force.x, force.y}, true);
  else
    body_->ApplyForceToCenter({force.x, force.y}, true);
}

}  // namespace stage
