#pragma once
// Components and a fixture shared by the scene-file and clone tests: a real headless world,
// scene files written into a unique temporary assets folder, and a captured log.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string_view>
#include <functional>
#include <optional>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/assets.h"
#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/headless/headless_world.h"

namespace stage {
// Readable failure messages for the math types.
inline void PrintTo(const Vec2& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ")"; }
inline void PrintTo(const Vec3& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ", " << v.z << ")"; }
inline void PrintTo(const Color& c, std::ostream* os) {
  *os << "rgba(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}
}  // namespace stage

namespace stage_test {

// Sets an environment variable for a scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};


// Every hook recorded by the probes, as "hook:label", in call order.
inline std::vector<std::string>& events() {
  static std::vector<std::string> e;
  return e;
}

// A unique folder under the system temp folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "stage-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed for " << pattern;
    root_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return root_; }
  // Writes text to a path relative to the folder (folders created); returns the absolute path.
  std::filesystem::path write(const std::string& relative, const std::string& text) const {
    std::filesystem::path p = root_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

 private:
  std::filesystem::path root_;
};

// Records its hooks in events() and in its own history.
class Probe : public stage::Component {
 public:
  std::string label;
  stage::Ref<Probe> peer;   // awake records the peer's label
  std::string lookFor;      // awake records what find() returns for it

  std::vector<std::string> hooks;
  std::string peerLabelAtAwake;
  stage::SceneObject* foundAtAwake = nullptr;

  void awake() override {
    if (peer) peerLabelAtAwake = peer->label;
    if (!lookFor.empty()) foundAtAwake = world().find(lookFor);
    note("awake");
  }
  void onEnable() override { note("enable"); }
  void onDisable() override { note("disable"); }
  void start() override { note("start"); }
  void update() override { note("update"); }
  void onDestroy() override { note("destroy"); }

  static void describe(stage::Describe<Probe>& d) {
    d.field("label", &Probe::label).field("peer", &Probe::peer).field("lookFor", &Probe::lookFor);
  }

 private:
  void note(const char* hook) {
    hooks.emplace_back(hook);
    events().push_back(std::string(hook) + ":" + label);
  }
};

// The target of bindings: operations with an int and a string argument.
class Bell : public stage::Component {
 public:
  std::vector<int> rings;
  std::vector<std::string> words;
  void ring(int times) { rings.push_back(times); }
  void say(std::string word) { words.push_back(std::move(word)); }
  static void describe(stage::Describe<Bell>& d) { d.op("ring", &Bell::ring).op("say", &Bell::say); }
};

enum class Mood { Calm, Happy, Sleepy };

// One field of every kind scene files can set.
class Kinds : public stage::Component {
 public:
  bool flag = false;
  int count = 0;
  float speed = 0;
  std::string title;
  stage::Vec2 offset;
  stage::Vec3 home;
  stage::Color tint;
  stage::Color shade;
  Mood mood = Mood::Calm;
  stage::Ref<stage::SceneObject> target;
  stage::Ref<Bell> bell;
  stage::AssetRef<stage::TextAsset> lyrics;
  std::vector<int> counts;
  std::vector<std::string> words;
  std::vector<stage::Color> palette;
  std::vector<stage::Ref<stage::SceneObject>> targets;
  std::vector<stage::Ref<Bell>> bells;
  stage::OpBinding onTap;
  std::vector<stage::OpBinding> onDone;

  // What awake() saw.
  bool awoken = false;
  stage::SceneObject* targetAtAwake = nullptr;
  Bell* bellAtAwake = nullptr;
  Bell* bellInChildrenAtAwake = nullptr;
  stage::Vec3 positionAtAwake;

  void awake() override {
    awoken = true;
    targetAtAwake = target.get();
    bellAtAwake = bell.get();
    bellInChildrenAtAwake = getComponentInChildren<Bell>();
    positionAtAwake = transform().position();
  }

  static void describe(stage::Describe<Kinds>& d) {
    d.field("flag", &Kinds::flag)
        .field("count", &Kinds::count)
        .field("speed", &Kinds::speed)
        .field("title", &Kinds::title)
        .field("offset", &Kinds::offset)
        .field("home", &Kinds::home)
        .field("tint", &Kinds::tint)
        .field("shade", &Kinds::shade)
        .field("mood", &Kinds::mood, {{"Calm", Mood::Calm}, {"Happy", Mood::Happy}, {"Sleepy", Mood::Sleepy}})
        .field("target", &Kinds::target)
        .field("bell", &Kinds::bell)
        .field("lyrics", &Kinds::lyrics)
        .field("counts", &Kinds::counts)
        .field("words", &Kinds::words)
        .field("palette", &Kinds::palette)
        .field("targets", &Kinds::targets)
        .field("bells", &Kinds::bells)
        .field("onTap", &Kinds::onTap)
        .field("onDone", &Kinds::onDone);
  }
};

// Runs test code in the update and lateUpdate phases. The code may replace itself.
class Driver : public stage::Component {
 public:
  std::function<void()> onUpdate, onLateUpdate;
  void update() override { run(onUpdate); }
  void lateUpdate() override { run(onLateUpdate); }

 private:
  static void run(const std::function<void()>& f) {
    if (!f) return;
    auto keep = f;
    keep();
  }
};

inline void registerTestComponents() {
  auto& r = stage::Registry::global();
  r.add<Probe>("TestProbe");
  r.add<Bell>("TestBell");
  r.add<Kinds>("TestKinds");
  r.add<Driver>("TestDriver");
}

// A world whose packaged-assets folder is a fresh temporary folder.
class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerTestComponents();
    events().clear();
    stage::Paths::setStreamingAssetsPath(dir.path().string());
    stage::Assets::clear();
  }
  void TearDown() override {
    stage::Assets::clear();
    stage::Paths::reset();
  }

  // Writes each scene to scenes/<name>.json and makes the build list point at the absolute files.
  std::vector<std::filesystem::path> useScenes(const std::vector<std::pair<std::string, std::string>>& scenes) {
    std::vector<stage::SceneEntry> list;
    std::vector<std::filesystem::path> files;
    for (auto& [name, text] : scenes) {
      files.push_back(dir.write("scenes/" + name + ".json", text));
      list.push_back({name, files.back()});
    }
    world.setBuildList(list);
    return files;
  }
  // Makes the text the only scene and loads it at once (outside a frame).
  std::filesystem::path loadNow(const std::string& text, const std::string& name = "Test") {
    auto file = useScenes({{name, text}}).front();
    world.loadSceneNow(0);
    return file;
  }
  // A driver on a persistent object of its own, so scene loads leave it alone.
  Driver* makeDriver() {
    stage::SceneObject* o = world.createObject("TestDriverHost");
    world.dontDestroyOnLoad(o);
    return o->addComponent<Driver>();
  }
  int errorLines() const {
    int n = 0;
    for (auto& l : log.lines()) n += l.level >= stage::LogLevel::Error ? 1 : 0;
    return n;
  }

  TempFolder dir;
  stage::LogCapture log;
  stage::HeadlessWorld world;
};

// A root of any loaded scene by name, inactive ones included.
inline stage::SceneObject* rootNamed(const stage::World& w, std::string_view name) {
  for (auto* r : w.roots())
    if (r->name() == name) return r;
  return nullptr;
}

template <class T>
T* componentOf(stage::SceneObject* o) {
  return o ? o->getComponent<T>() : nullptr;
}

}  // namespace stage_test
