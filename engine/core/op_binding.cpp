#include "engine/core/op_binding.h"

#include "engine/core/log.h"
#include "engine/core/scene_object.h"

namespace stage {

bool OpBinding::invoke() const {
  SceneObject* o = target.get();
  if (!o) {
    logWarning("Binding to '" + op + "': its target is gone or was never set");
    return false;
  }
  if (component.empty()) {
    if (o->callOnComponents(op, arg) > 0) return true;
  } else if (Component* c = o->getComponent(component)) {
    if (c->callOperation(op, arg)) return true;
  }
  logWarning("Binding: '" + o->path() + "' has no " + (component.empty() ? "component" : component) +
             " with an operation '" + op + "'");
  return false;
}

}  // namespace stage
