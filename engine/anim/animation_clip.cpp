#include "engine/anim/animation_clip.h"

#include <algorithm>

#include "engine/anim/anim_file.h"
#include "engine/core/assets.h"
#include "engine/core/math.h"
#include "engine/render/texture.h"

namespace stage {
namespace {

using anim_file::Json;
using anim_file::Report;

constexpr std::pair<const char*, CurveProperty> kProperties[] = {
    {"position.x", CurveProperty::PositionX}, {"position.y", CurveProperty::PositionY},
    {"position.z", CurveProperty::PositionZ}, {"rotation", CurveProperty::Rotation},
    {"scale.x", CurveProperty::ScaleX},       {"scale.y", CurveProperty::ScaleY},
    {"color.r", CurveProperty::ColorR},       {"color.g", CurveProperty::ColorG},
    {"color.b", CurveProperty::ColorB},       {"color.a", CurveProperty::ColorA},
    {"opacity", CurveProperty::Opacity},      {"sprite", CurveProperty::Sprite},
    {"active", CurveProperty::Active},        {"rendererEnabled", CurveProperty::RendererEnabled},
};

std::string propertyList() {
  std::string s;
  for (auto& [name, p] : kProperties) s += (s.empty() ? "" : ", ") + std::string(name);
  return s;
}

// One key's value for the property; false with why set when it does not fit.
bool readKeyValue(const Json& v, CurveProperty property, AnimationCurve& curve, float& out, std::string& why) {
  switch (property) {
    case CurveProperty::Sprite: {
      std::shared_ptr<Sprite> sprite;
      if (!v.is_null()) {
        if (!v.is_string()) {
          why = "a sprite key's value is a sprite asset path or null, not " + anim_file::typeName(v);
          return false;
        }
        sprite = Assets::load<Sprite>(v.get<std::string>(), why);
        if (!sprite) return false;
      }
      out = static_cast<float>(curve.sprites.size());
      curve.sprites.push_back(std::move(sprite));
      return true;
    }
    case CurveProperty::Active:
    case CurveProperty::RendererEnabled:
      if (v.is_boolean()) {
        out = v.get<bool>() ? 1.0f : 0.0f;
        return true;
      }
      if (v.is_number_integer() && (v.get<long long>() == 0 || v.get<long long>() == 1)) {
        out = static_cast<float>(v.get<long long>());
        return true;
      }
      why = std::string("a '") + curvePropertyName(property) + "' key's value is true or false, not " +
            anim_file::typeName(v);
      return false;
    default: {
      double d = 0;
      if (!anim_file::readNumber(v, d)) {
        why = std::string("a '") + curvePropertyName(property) + "' key's value is a number, not " +
              anim_file::typeName(v);
        return false;
      }
      out = static_cast<float>(d);
      return true;
    }
  }
}

// A curve entry, or false after logging its one problem.
bool readCurve(const Json& j, const std::string& where, const Report& report, AnimationCurve& curve) {
  if (!j.is_object()) {
    report.error(where, "expected an object, got " + anim_file::typeName(j));
    return false;
  }
  report.unknownKeys(j, where, {"path", "property", "keys", "interpolation"});
  if (j.contains("path")) {
    if (!j["path"].is_string()) {
      report.error(where, "'path' is a child path such as \"Arm/Hand\" (\"\" for the object itself)");
      return false;
    }
    curve.path = j["path"].get<std::string>();
  }
  if (!j.contains("property") || !j["property"].is_string()) {
    report.error(where, "'property' is missing; one of " + propertyList());
    return false;
  }
  const std::string name = j["property"].get<std::string>();
  bool known = false;
  for (auto& [n, p] : kProperties)
    if (name == n) {
      curve.property = p;
      known = true;
    }
  if (!known) {
    report.error(where, "unknown property '" + name + "' (expected one of " + propertyList() + ")");
    return false;
  }
  curve.stepped = isSteppedProperty(curve.property);
  if (j.contains("interpolation")) {
    const Json& i = j["interpolation"];
    if (i == "step") {
      curve.stepped = true;
    } else if (i != "linear") {
      report.error(where, "'interpolation' is \"linear\" or \"step\", not " + i.dump());
      return false;
    }
  }
  if (!j.contains("keys") || !j["keys"].is_array() || j["keys"].empty()) {
    report.error(where, "'keys' is a non-empty list of [time, value]");
    return false;
  }
  const Json& keys = j["keys"];
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const std::string at = where + ": " + anim_file::entry("keys", k);
    const Json& key = keys[k];
    double t = 0;
    if (!key.is_array() || key.size() != 2 || !anim_file::readNumber(key[0], t) || t < 0) {
      report.error(at, "a key is [time, value] with a time of 0 or more, not " + key.dump());
      return false;
    }
    if (!curve.keys.empty() && t < curve.keys.back().time) {
      report.error(at, "out of order: time " + anim_file::number(t) + " comes after " +
                           anim_file::number(curve.keys.back().time));
      return false;
    }
    CurveKey ck;
    ck.time = static_cast<float>(t);
    std::string why;
    if (!readKeyValue(key[1], curve.property, curve, ck.value, why)) {
      report.error(at, why);
      return false;
    }
    curve.keys.push_back(ck);
  }
  return true;
}

bool readEvent(const Json& j, const std::string& where, const Report& report, AnimationEvent& ev) {
  if (!j.is_object()) {
    report.error(where, "expected an object, got " + anim_file::typeName(j));
    return false;
  }
  report.unknownKeys(j, where, {"time", "function", "arg"});
  double t = 0;
  if (!j.contains("time") || !anim_file::readNumber(j["time"], t) || t < 0) {
    report.error(where, "'time' is a number of seconds, 0 or more");
    return false;
  }
  if (!j.contains("function") || !j["function"].is_string() || j["function"].get<std::string>().empty()) {
    report.error(where, "'function' names the operation to call");
    return false;
  }
  if (j.contains("arg") && !anim_file::readValue(j["arg"], ev.arg)) {
    report.error(where, "'arg' is a bool, a number or a string, not " + anim_file::typeName(j["arg"]));
    return false;
  }
  ev.time = static_cast<float>(t);
  ev.function = j["function"].get<std::string>();
  return true;
}

}  // namespace

const char* curvePropertyName(CurveProperty p) {
  for (auto& [name, q] : kProperties)
    if (p == q) return name;
  return "?";
}

bool isSteppedProperty(CurveProperty p) {
  return p == CurveProperty::Sprite || p == CurveProperty::Active || p == CurveProperty::RendererEnabled;
}

float AnimationCurve::sample(float t) const {
  if (keys.empty()) return 0;
  if (t < keys.front().time) return keys.front().value;
  // The first key later than t; equal times step onto the last of them.
  auto after = std::upper_bound(keys.begin(), keys.end(), t, [](float x, const CurveKey& k) { return x < k.time; });
  if (after == keys.end()) return keys.back().value;
  const CurveKey& b = *after;
  const CurveKey& a = *(after - 1);
  if (stepped || b.time <= a.time) return a.value;
  return lerp(a.value, b.value, (t - a.time) / (b.time - a.time));
}

std::shared_ptr<AnimationClip> AnimationClip::parse(const std::string& path, std::string_view text,
                                                    std::string& error) {
  const Report report("Animation clip", path);
  std::optional<Json> parsed = anim_file::parseObject(text, report, error);
  if (!parsed) return nullptr;
  const Json& j = *parsed;
  report.unknownKeys(j, "", {"length", "loop", "curves", "events"});
  auto clip = std::make_shared<AnimationClip>();
  clip->path = path;

  if (j.contains("loop")) {
    if (j["loop"].is_boolean())
      clip->loop = j["loop"].get<bool>();
    else
      report.error("loop", "expected true or false, got " + anim_file::typeName(j["loop"]) + "; the state decides");
  }
  if (j.contains("curves")) {
    if (!j["curves"].is_array()) {
      report.error("curves", "expected a list, got " + anim_file::typeName(j["curves"]));
    } else {
      for (std::size_t i = 0; i < j["curves"].size(); ++i) {
        AnimationCurve c;
        if (readCurve(j["curves"][i], anim_file::entry("curves", i), report, c)) clip->curves.push_back(std::move(c));
      }
    }
  }
  std::vector<std::string> eventEntries;
  if (j.contains("events")) {
    if (!j["events"].is_array()) {
      report.error("events", "expected a list, got " + anim_file::typeName(j["events"]));
    } else {
      for (std::size_t i = 0; i < j["events"].size(); ++i) {
        AnimationEvent e;
        if (readEvent(j["events"][i], anim_file::entry("events", i), report, e)) {
          clip->events.push_back(std::move(e));
          eventEntries.push_back(anim_file::entry("events", i));
        }
      }
    }
  }

  // Without a length the clip lasts until its last key or event.
  float last = 0;
  for (auto& c : clip->curves) last = std::max(last, c.keys.back().time);
  for (auto& e : clip->events) last = std::max(last, e.time);
  clip->length = last;
  if (j.contains("length")) {
    double len = 0;
    if (anim_file::readNumber(j["length"], len) && len >= 0)
      clip->length = static_cast<float>(len);
    else
      report.error("length", "expected seconds (0 or more), got " + j["length"].dump() + "; using " +
                                 anim_file::number(last));
  }
  // An event past the end would never fire: say so rather than drop it silently.
  for (std::size_t i = 0; i < clip->events.size();) {
    if (clip->events[i].time > clip->length) {
      report.error(eventEntries[i], "time " + anim_file::number(clip->events[i].time) + " is past the clip's length " +
                                        anim_file::number(clip->length));
      clip->events.erase(clip->events.begin() + static_cast<std::ptrdiff_t>(i));
      eventEntries.erase(eventEntries.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  std::stable_sort(clip->events.begin(), clip->events.end(),
                   [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
  return clip;
}

std::shared_ptr<AnimationClip> AnimationClip::load(const std::string& path, const std::filesystem::path& file,
                                                   std::string& error) {
  std::string text, why;
  if (!anim_file::readText(file, text, why)) {
    error = Report("Animation clip", path).text("cannot read " + file.string() + ": " + why);
    return nullptr;
  }
  return parse(path, text, error);
}

bool AnimationClip::firstMissingReceiver(const std::string& function) const {
  return warned_.insert(function).second;
}

}  // namespace stage
