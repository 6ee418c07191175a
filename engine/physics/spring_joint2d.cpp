#include "engine/physics/spring_joint2d.h"

#include "engine/core/describe.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody2d.h"

namespace stage {

void SpringJoint2D::describe(Describe<SpringJoint2D>& d) {
  d.field("connectedBody", &SpringJoint2D::connectedBody)
      .field("distance", &SpringJoint2D::distance)
      .field("dampingRatio", &SpringJoint2D::dampingRatio)
      .field("frequency", &SpringJoint2D::frequency)
      .field("autoConfigureDistance", &SpringJoint2D::autoConfigureDistance)
      .field("anchor", &SpringJoint2D::anchor)
      .field("connectedAnchor", &SpringJoint2D::connectedAnchor)
      .state([](const SpringJoint2D& j, Json& s) {
        s["connected"] = j.isConnected();
        s["currentDistance"] = Vec2::distance(j.worldAnchor(), j.worldConnectedAnchor());
      });
}

SpringJoint2D::~SpringJoint2D() {
  if (registered_ && system_) system_->removeJoint(*this);
}

void SpringJoint2D::onEnable() {
  system_ = &installPhysics(world());
  system_->addJoint(*this);
}

void SpringJoint2D::onDisable() {
  if (system_) system_->removeJoint(*this);
}

Rigidbody2D* SpringJoint2D::attachedRigidbody() const { return getComponent<Rigidbody2D>(); }

Vec2 SpringJoint2D::worldAnchor() const { return transform().transformPoint(anchor); }

Vec2 SpringJoint2D::worldConnectedAnchor() const {
  if (Rigidbody2D* rb = connectedBody.get()) return rb->transform().transformPoint(connectedAnchor);
  return connectedAnchor;
}

}  // namespace stage
