#include "engine/anim/animator_controller.h"

#include "engine/anim/anim_file.h"
#include "engine/anim/animation_clip.h"
#include "engine/core/assets.h"

namespace stage {
namespace {

using anim_file::Json;
using anim_file::Report;

constexpr std::pair<const char*, ParameterType> kTypes[] = {
    {"bool", ParameterType::Bool},
    {"int", ParameterType::Int},
    {"float", ParameterType::Float},
    {"trigger", ParameterType::Trigger},
};

constexpr std::pair<const char*, ConditionMode> kModes[] = {
    {"true", ConditionMode::True},       {"false", ConditionMode::False},
    {"greater", ConditionMode::Greater}, {"less", ConditionMode::Less},
    {"equals", ConditionMode::Equals},   {"notEquals", ConditionMode::NotEquals},
};

bool readParameter(const Json& j, const std::string& where, const Report& report, const AnimatorController& c,
                   AnimatorParameter& p) {
  if (!j.is_object()) {
    report.error(where, "expected an object, got " + anim_file::typeName(j));
    return false;
  }
  report.unknownKeys(j, where, {"name", "type", "default"});
  if (!j.contains("name") || !j["name"].is_string() || j["name"].get<std::string>().empty()) {
    report.error(where, "'name' is missing");
    return false;
  }
  p.name = j["name"].get<std::string>();
  if (c.findParameter(p.name) >= 0) {
    report.error(where, "a second parameter named '" + p.name + "'");
    return false;
  }
  const std::string type = j.contains("type") && j["type"].is_string() ? j["type"].get<std::string>() : "";
  bool known = false;
  for (auto& [n, t] : kTypes)
    if (type == n) {
      p.type = t;
      known = true;
    }
  if (!known) {
    report.error(where, "'" + p.name + "': 'type' is \"bool\", \"int\", \"float\" or \"trigger\"" +
                            (j.contains("type") ? ", not " + j["type"].dump() : ""));
    return false;
  }
  if (!j.contains("default") || j["default"].is_null()) return true;
  const Json& d = j["default"];
  bool ok = true;
  switch (p.type) {
    case ParameterType::Bool:
    case ParameterType::Trigger:
      ok = d.is_boolean();
      if (ok) p.defaultBool = d.get<bool>();
      break;
    case ParameterType::Int:
      ok = anim_file::readInteger(d, p.defaultInt);
      break;
    case ParameterType::Float: {
      double v = 0;
      ok = anim_file::readNumber(d, v);
      p.defaultFloat = static_cast<float>(v);
      break;
    }
  }
  if (!ok) {
    report.error(where, "'" + p.name + "': a " + parameterTypeName(p.type) + " parameter's default cannot be " +
                            d.dump());
    return false;
  }
  return true;
}

bool readState(const Json& j, const std::string& where, const Report& report, const AnimatorController& c,
               AnimatorState& s) {
  if (!j.is_object()) {
    report.error(where, "expected an object, got " + anim_file::typeName(j));
    return false;
  }
  report.unknownKeys(j, where, {"name", "clip", "speed", "loop"});
  if (!j.contains("name") || !j["name"].is_string() || j["name"].get<std::string>().empty()) {
    report.error(where, "'name' is missing");
    return false;
  }
  s.name = j["name"].get<std::string>();
  if (s.name == "any") {
    report.error(where, "'any' stands for every state in transitions; name the state otherwise");
    return false;
  }
  if (c.findState(s.name) >= 0) {
    report.error(where, "a second state named '" + s.name + "'");
    return false;
  }
  const std::string named = where + " '" + s.name + "'";
  if (j.contains("speed")) {
    double v = 0;
    if (!anim_file::readNumber(j["speed"], v)) {
      report.error(named, "'speed' is a number, not " + j["speed"].dump());
      return false;
    }
    s.speed = static_cast<float>(v);
  }
  if (j.contains("loop")) {
    if (!j["loop"].is_boolean()) {
      report.error(named, "'loop' is true or false, not " + j["loop"].dump());
      return false;
    }
    s.loop = j["loop"].get<bool>();
  }
  if (j.contains("clip") && !j["clip"].is_null()) {
    if (!j["clip"].is_string()) {
      report.error(named, "'clip' is a clip asset path, not " + j["clip"].dump());
      return false;
    }
    s.clipPath = j["clip"].get<std::string>();
    std::string why;
    s.clip = Assets::load<AnimationClip>(s.clipPath, why);
    // The state stays (transitions name it); it plays as an empty one.
    if (!s.clip) report.error(named, "clip '" + s.clipPath + "' did not load (" + why + "); the state is empty");
  }
  return true;
}

bool readCondition(const Json& j, const std::string& where, const Report& report, const AnimatorController& c,
                   AnimatorCondition& cond) {
  if (!j.is_object()) {
    report.error(where, "expected an object, got " + anim_file::typeName(j));
    return false;
  }
  report.unknownKeys(j, where, {"parameter", "mode", "value"});
  if (!j.contains("parameter") || !j["parameter"].is_string()) {
    report.error(where, "'parameter' is missing");
    return false;
  }
  const std::string name = j["parameter"].get<std::string>();
  cond.parameter = c.findParameter(name);
  if (cond.parameter < 0) {
    report.error(where, "no parameter '" + name + "'");
    return false;
  }
  const AnimatorParameter& p = c.parameters[static_cast<std::size_t>(cond.parameter)];
  const bool isFlag = p.type == ParameterType::Bool || p.type == ParameterType::Trigger;
  if (!j.contains("mode")) {
    if (!isFlag) {
      report.error(where, "'" + name + "' is " + parameterTypeName(p.type) + ": 'mode' is needed");
      return false;
    }
    cond.mode = ConditionMode::True;
    return true;
  }
  const std::string mode = j["mode"].is_string() ? j["mode"].get<std::string>() : j["mode"].dump();
  bool known = false;
  for (auto& [n, m] : kModes)
    if (mode == n) {
      cond.mode = m;
      known = true;
    }
  bool fits = known;
  if (known) {
    switch (p.type) {
      case ParameterType::Bool: fits = cond.mode == ConditionMode::True || cond.mode == ConditionMode::False; break;
      case ParameterType::Trigger: fits = cond.mode == ConditionMode::True; break;
      case ParameterType::Int: fits = cond.mode != ConditionMode::True && cond.mode != ConditionMode::False; break;
      case ParameterType::Float: fits = cond.mode == ConditionMode::Greater || cond.mode == ConditionMode::Less; break;
    }
  }
  if (!fits) {
    static const char* const kFitting[] = {"\"true\" or \"false\"", "\"greater\", \"less\", \"equals\" or \"notEquals\"",
                                           "\"greater\" or \"less\"", "\"true\""};
    report.error(where, "mode '" + mode + "' does not fit " + parameterTypeName(p.type) + " parameter '" + name +
                            "' (use " + kFitting[static_cast<int>(p.type)] + ")");
    return false;
  }
  if (isFlag) return true;
  if (!j.contains("value")) {
    report.error(where, "'value' is missing for '" + name + "'");
    return false;
  }
  if (p.type == ParameterType::Int) {
    int v = 0;
    if (!anim_file::readInteger(j["value"], v)) {
      report.error(where, "'value' for int parameter '" + name + "' is an integer, not " + j["value"].dump());
      return false;
    }
    cond.value = v;
  } else if (!anim_file::readNumber(j["value"], cond.value)) {
    report.error(where, "'value' for float parameter '" + name + "' is a number, not " + j["value"].dump());
    return false;
  }
  return true;
}

bool readTransition(const Json& j, const std::string& where, const Report& report, const AnimatorController& c,
                    AnimatorTransition& t) {
  if (!j.is_object()) {
    report.error(where, "expected an object, got " + anim_file::typeName(j));
    return false;
  }
  report.unknownKeys(j, where, {"from", "to", "conditions", "exitTime", "canTransitionToSelf"});
  auto stateOf = [&](const char* key, bool anyAllowed, int& out) {
    if (!j.contains(key) || !j[key].is_string()) {
      report.error(where, std::string("'") + key + "' names a state" + (anyAllowed ? " (or \"any\")" : ""));
      return false;
    }
    const std::string name = j[key].get<std::string>();
    if (anyAllowed && name == "any") {
      out = -1;
      return true;
    }
    out = c.findState(name);
    if (out < 0) report.error(where, std::string("'") + key + "': unknown state '" + name + "'");
    return out >= 0;
  };
  if (!stateOf("from", true, t.from) || !stateOf("to", false, t.to)) return false;
  if (j.contains("canTransitionToSelf")) {
    if (!j["canTransitionToSelf"].is_boolean()) {
      report.error(where, "'canTransitionToSelf' is true or false");
      return false;
    }
    t.canTransitionToSelf = j["canTransitionToSelf"].get<bool>();
  }
  if (t.from == t.to && !t.canTransitionToSelf) {
    report.error(where, "from '" + c.states[static_cast<std::size_t>(t.to)].name +
                            "' to itself never fires without \"canTransitionToSelf\": true");
    return false;
  }
  if (j.contains("exitTime") && !j["exitTime"].is_null()) {
    double v = 0;
    if (!anim_file::readNumber(j["exitTime"], v) || v < 0) {
      report.error(where, "'exitTime' is a normalised time, 0 or more, not " + j["exitTime"].dump());
      return false;
    }
    t.exitTime = static_cast<float>(v);
  }
  if (j.contains("conditions")) {
    const Json& list = j["conditions"];
    if (!list.is_array()) {
      report.error(where, "'conditions' is a list");
      return false;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
      AnimatorCondition cond;
      if (!readCondition(list[i], where + ": " + anim_file::entry("conditions", i), report, c, cond)) return false;
      t.conditions.push_back(cond);
    }
  }
  return true;
}

// Reads the list under key with one reader per entry; a list of the wrong kind is one line.
template <class T, class F>
void readList(const Json& doc, const char* key, const Report& report, std::vector<T>& out, F&& read) {
  if (!doc.contains(key)) return;
  const Json& list = doc[key];
  if (!list.is_array()) {
    report.error(key, "expected a list, got " + anim_file::typeName(list));
    return;
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    T item;
    if (read(list[i], anim_file::entry(key, i), item)) out.push_back(std::move(item));
  }
}

}  // namespace

const char* parameterTypeName(ParameterType t) {
  for (auto& [name, u] : kTypes)
    if (t == u) return name;
  return "?";
}

float AnimatorState::length() const { return clip ? clip->length : 1.0f; }

bool AnimatorState::loops() const {
  if (length() <= 0) return false;
  return clip && clip->loop ? *clip->loop : loop;
}

int AnimatorController::findState(std::string_view name) const {
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i].name == name) return static_cast<int>(i);
  return -1;
}

int AnimatorController::findParameter(std::string_view name) const {
  for (std::size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].name == name) return static_cast<int>(i);
  return -1;
}

std::shared_ptr<AnimatorController> AnimatorController::parse(const std::string& path, std::string_view text,
                                                              std::string& error) {
  const Report report("Animator controller", path);
  std::optional<Json> parsed = anim_file::parseObject(text, report, error);
  if (!parsed) return nullptr;
  const Json& j = *parsed;
  report.unknownKeys(j, "", {"parameters", "defaultState", "states", "transitions"});
  auto c = std::make_shared<AnimatorController>();
  c->path = path;
  readList(j, "parameters", report, c->parameters,
           [&](const Json& e, const std::string& where, AnimatorParameter& p) { return readParameter(e, where, report, *c, p); });
  readList(j, "states", report, c->states,
           [&](const Json& e, const std::string& where, AnimatorState& s) { return readState(e, where, report, *c, s); });
  if (c->states.empty()) report.error("states", "no states; the animator will do nothing");
  readList(j, "transitions", report, c->transitions, [&](const Json& e, const std::string& where, AnimatorTransition& t) {
    return readTransition(e, where, report, *c, t);
  });
  if (j.contains("defaultState") && !c->states.empty()) {
    const Json& d = j["defaultState"];
    const int index = d.is_string() ? c->findState(d.get<std::string>()) : -1;
    if (index < 0)
      report.error("defaultState", "no state " + d.dump() + "; starting in '" + c->states.front().name + "'");
    else
      c->defaultState = index;
  }
  return c;
}

std::shared_ptr<AnimatorController> AnimatorController::load(const std::string& path,
                                                             const std::filesystem::path& file, std::string& error) {
  std::string text, why;
  if (!anim_file::readText(file, text, why)) {
    error = Report("Animator controller", path).text("cannot read " + file.string() + ": " + why);
    return nullptr;
  }
  return parse(path, text, error);
}

}  // namespace stage
