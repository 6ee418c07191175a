#pragma once
// A designer-made binding to an operation: which object, which component, which operation.
#include <string>

#include "engine/core/object.h"
#include "engine/core/value.h"

namespace stage {

class SceneObject;

struct OpBinding {
  Ref<SceneObject> target;
  std::string component;  // registered type name; empty: every component that has the operation
  std::string op;
  Value arg;

  // Calls the operation; logs a line naming the binding when it reaches nothing.
  bool invoke() const;
};

}  // namespace stage
