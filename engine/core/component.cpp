#include "engine/core/component.h"

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"

namespace stage {

Component::~Component() = default;

Transform& Component::transform() const { return object_->transform(); }
World& Component::world() const { return object_->world(); }
const std::string& Component::name() const { return object_->name(); }

bool Component::isActiveAndEnabled() const {
  return enabled_ && !destroyed_ && object_ && object_->activeInHierarchy();
}

void Component::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (destroyed_ || !awakened_ || !object_->activeInHierarchy()) return;
  if (enabled && !enabledCalled_)
    world().enableComponent(*this);
  else if (!enabled && enabledCalled_)
    world().disableComponent(*this);
}

TaskHandle Component::startTask(Task task, std::string name) { return world().startTask(*this, std::move(task), std::move(name)); }

TaskHandle Component::startTask(std::string_view opName, const Value& arg) {
  const OpInfo* op = type_->findOp(opName);
  if (!op || !op->returnsTask) {
    logError("startTask: " + type_->name + " has no task named '" + std::string(opName) + "' (object '" +
             object_->path() + "')");
    return {};
  }
  return world().startTask(*this, op->makeTask(*this, arg), std::string(opName));
}

void Component::stopTask(TaskHandle handle) { world().stopTask(handle); }
void Component::stopTask(std::string_view name) { world().stopTasks(*this, name); }
void Component::stopAllTasks() { world().stopTasks(*this); }
bool Component::isTaskRunning(TaskHandle handle) const { return world().isTaskRunning(handle); }

void Component::invoke(std::string_view op, double delay) { world().schedule(*this, op, delay, 0, false); }
void Component::invokeRepeating(std::string_view op, double delay, double interval) {
  world().schedule(*this, op, delay, interval, true);
}
void Component::cancelInvoke(std::string_view op) { world().cancelScheduled(*this, op); }
void Component::cancelInvoke() { world().cancelScheduled(*this); }
bool Component::isInvoking(std::string_view op) const { return world().isScheduled(*this, op); }
bool Component::isInvoking() const { return world().isScheduled(*this); }

bool Component::callOperation(std::string_view opName, const Value& arg) {
  const OpInfo* op = type_->findOp(opName);
  if (!op) return false;
  if (op->returnsTask) {
    Task t = op->makeTask(*this, arg);
    if (!t.valid()) {
      logError(type_->name + "." + op->name + ": argument " + valueToString(arg) + " does not fit");
      return true;
    }
    world().startTask(*this, std::move(t), op->name);
    return true;
  }
  try {
    if (!op->call(*this, arg)) logError(type_->name + "." + op->name + ": argument " + valueToString(arg) + " does not fit");
  } catch (const std::exception& e) {
    logException(type_->name + "." + op->name + " on '" + object_->path() + "'", e);
  }
  return true;
}

}  // namespace stage
