#include "rhyme/StoryCue.h"

#include "engine/anim/animator.h"
#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "rhyme/readTextFile.h"

namespace stage {

template <>
struct FieldCodec<rhymes::StoryCue::Cue> {
  static bool read(const Json& j, rhymes::StoryCue::Cue& c, FieldReader& r) {
    using Kind = rhymes::StoryCue::Kind;
    if (!j.is_object()) return detail::fail(r, "expected {\"line\", \"target\", \"parameter\", \"kind\"}, got " + jsonTypeName(j));
    c = {};
    if (j.contains("line") && !j["line"].is_number_integer()) return detail::fail(r, "'line' must be an integer");
    c.line = j.value("line", 0);
    if (!j.contains("target") || !j["target"].is_string() || !j.contains("parameter") || !j["parameter"].is_string())
      return detail::fail(r, "'target' and 'parameter' must be strings");
    c.target = j["target"].get<std::string>();
    c.parameter = j["parameter"].get<std::string>();
    const std::string kind = j.contains("kind") && j["kind"].is_string() ? j["kind"].get<std::string>() : "";
    if (kind == "trigger") {
      c.kind = Kind::Trigger;
    } else if (kind == "bool") {
      c.kind = Kind::Bool;
      if (!j.contains("value") || !j["value"].is_boolean()) return detail::fail(r, "a bool cue needs \"value\": true or false");
      c.value = j["value"].get<bool>() ? 1 : 0;
    } else if (kind == "int") {
      c.kind = Kind::Int;
      if (!j.contains("value") || !j["value"].is_number_integer()) return detail::fail(r, "an int cue needs an integer \"value\"");
      c.value = j["value"].get<int>();
    } else {
      return detail::fail(r, "'kind' must be \"trigger\", \"bool\" or \"int\"");
    }
    return true;
  }
};

}  // namespace stage

namespace rhymes {

namespace {
const char* kindName(StoryCue::Kind k) {
  switch (k) {
    case StoryCue::Kind::Trigger: return "trigger";
    case StoryCue::Kind::Bool: return "bool";
    case StoryCue::Kind::Int: return "int";
  }
  return "?";
}
}  // namespace

// For scene dumps (found by argument-dependent lookup).
stage::Json toJson(const StoryCue::Cue& c) {
  stage::Json j{{"line", c.line}, {"target", c.target}, {"parameter", c.parameter}, {"kind", kindName(c.kind)}};
  if (c.kind == StoryCue::Kind::Bool) j["value"] = c.value != 0;
  if (c.kind == StoryCue::Kind::Int) j["value"] = c.value;
  return j;
}

void StoryCue::describe(stage::Describe<StoryCue>& d) {
  d.field("cues", &StoryCue::cues).field("reset", &StoryCue::reset).op("lineShown", &StoryCue::lineShown);
}

void StoryCue::onEnable() {
  if (subscription_) return;
  subscription_ = readTextFile::lineShown.subscribe([this](int line) { lineShown(line); });
}

void StoryCue::onDisable() {
  if (subscription_) readTextFile::lineShown.unsubscribe(subscription_);
  subscription_ = 0;
}

void StoryCue::onDestroy() { onDisable(); }

void StoryCue::lineShown(int line) {
  if (line < 0) {
    for (Cue& c : reset) apply(c);
    return;
  }
  for (Cue& c : cues)
    if (c.line == line) apply(c);
}

void StoryCue::apply(Cue& cue) {
  if (cue.target.empty()) return;  // an entry the scene file could not read (reported then)
  stage::SceneObject* target = stage::find(cue.target);
  stage::Animator* animator = target ? target->getComponent<stage::Animator>() : nullptr;
  if (!animator) {
    if (!cue.warned)
      stage::logWarning("StoryCue on '" + object().path() + "': " +
                        (target ? "'" + cue.target + "' has no Animator" : "no object '" + cue.target + "'") +
                        "; the cue '" + cue.parameter + "' is skipped");
    cue.warned = true;
    return;
  }
  switch (cue.kind) {
    case Kind::Trigger: animator->setTrigger(cue.parameter); break;
    case Kind::Bool: animator->setBool(cue.parameter, cue.value != 0); break;
    case Kind::Int: animator->setInteger(cue.parameter, cue.value); break;
  }
}

}  // namespace rhymes
