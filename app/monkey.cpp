#include "app/monkey.h"

#include <algorithm>
#include <ctime>
#include <functional>

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/platform/application.h"
#include "engine/platform/url_opener.h"

namespace rhymes {

double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

Monkey::Monkey(std::uint64_t events, std::uint64_t seed) : total_(events), rng_(seed) {
  sinkId_ = stage::Log::addSink([this](const stage::LogLine& l) {
    if (l.level != stage::LogLevel::Error && l.level != stage::LogLevel::Exception) return;
    if (errors_++ == 0) firstError_ = l.text;
  });
  // Links the monkey taps open nothing.
  stage::setUrlOpener([](const std::string&) { return true; });
}

Monkey::~Monkey() { stage::Log::removeSink(sinkId_); }

int Monkey::exitCode() const { return (errors_ > 0 || stalled_) ? 1 : 0; }

std::string Monkey::summary() const {
  std::string s = "Monkey: " + std::to_string(played_) + " of " + std::to_string(total_) + " events over " +
                  std::to_string(screensSeen_.size()) + " screens, " + std::to_string(quits_) +
                  " quits turned into the home screen, " + std::to_string(errors_) + " error lines";
  if (!firstError_.empty()) s += " (the first: " + firstError_ + ")";
  if (stalled_) s += ", and a stall";
  return s;
}

double Monkey::uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }

stage::Vec2 Monkey::randomPoint() {
  return {static_cast<float>(uniform(0, 1)), static_cast<float>(uniform(0, 1))};
}

// The centre of a random active object that has a place on the screen, as screen fractions.
std::optional<stage::Vec2> Monkey::objectPoint(stage::World& world) {
  const stage::Vec2 screen = world.screenSize();
  if (screen.x <= 0 || screen.y <= 0) return std::nullopt;
  std::vector<stage::Vec2> points;
  std::function<void(stage::SceneObject&)> walk = [&](stage::SceneObject& o) {
    if (!o.activeInHierarchy() || o.destroyed()) return;
    if (auto r = screenBounds(o); r && (r->width != 0 || r->height != 0)) {
      const stage::Vec2 c = r->center();
      if (c.x >= 0 && c.y >= 0 && c.x <= screen.x && c.y <= screen.y) points.push_back({c.x / screen.x, c.y / screen.y});
    }
    for (stage::SceneObject* child : o.children()) walk(*child);
  };
  for (stage::SceneObject* root : world.roots()) walk(*root);
  if (points.empty()) return std::nullopt;
  return points[std::uniform_int_distribution<std::size_t>(0, points.size() - 1)(rng_)];
}

Script Monkey::nextEvent(stage::World& world) {
  Script s;
  s.name = "monkey event " + std::to_string(played_);
  auto add = [&](ScriptOp op) -> ScriptCommand& {
    ScriptCommand c;
    c.op = op;
    c.line = static_cast<int>(s.commands.size()) + 1;
    s.commands.push_back(c);
    return s.commands.back();
  };
  auto aimed = [&] { return objectPoint(world).value_or(randomPoint()); };
  const double roll = uniform(0, 100);
  if (roll < 30) {
    add(ScriptOp::Tap).from = aimed();
  } else if (roll < 50) {
    add(ScriptOp::Tap).from = randomPoint();
  } else if (roll < 65) {
    ScriptCommand& c = add(ScriptOp::Drag);
    c.from = uniform(0, 1) < 0.5 ? aimed() : randomPoint();
    c.to = randomPoint();
    c.seconds = uniform(0.05, 0.4);
  } else if (roll < 73) {
    ScriptCommand& c = add(ScriptOp::Pinch);
    c.from = randomPoint();
    c.spreadFrom = static_cast<float>(uniform(0.05, 0.6));
    c.spreadTo = static_cast<float>(uniform(0.05, 0.6));
    c.seconds = uniform(0.1, 0.4);
  } else if (roll < 80) {
    add(ScriptOp::KeyBack);
  } else if (roll < 85) {
    // A long hold: a finger kept down on one place.
    add(ScriptOp::Press).from = aimed();
    add(ScriptOp::Wait).seconds = uniform(0.6, 1.0);
    add(ScriptOp::Release);
  } else if (roll < 87) {
    add(ScriptOp::HoldBack).seconds = uniform(0.3, 0.8);
  } else {
    add(ScriptOp::Wait).seconds = uniform(0.02, 0.3);
  }
  return s;
}

void Monkey::beforeFrame(stage::World& world) {
  if (finished_) return;
  cpuAtFrameStart_ = processCpuSeconds();
  const std::string& screen = world.activeSceneName();
  if (std::find(screensSeen_.begin(), screensSeen_.end(), screen) == screensSeen_.end()) screensSeen_.push_back(screen);
  for (;;) {
    if (current_) {
      current_->beforeFrame(world);
      if (!current_->finished()) return;
      current_.reset();
      ++played_;
      if (played_ % kProgressEvery == 0 || played_ == total_)
        stage::logInfo("Monkey: " + std::to_string(played_) + " of " + std::to_string(total_) + " events, in '" +
                       screen + "' at frame " + std::to_string(world.time().frameCount));
      if (played_ >= total_) {
        finished_ = true;
        return;
      }
      // Every screen gets its turn, also those the taps would seldom reach.
      const auto& list = world.buildList();
      if (played_ % kEventsPerScreen == 0 && !list.empty()) {
        const int next = (world.activeSceneIndex() + 1) % static_cast<int>(list.size());
        world.loadScene(next);
      }
    }
    current_.emplace(nextEvent(world));
  }
}

void Monkey::afterFrame(stage::World& world) {
  if (cpuAtFrameStart_ >= 0) {
    const double used = processCpuSeconds() - cpuAtFrameStart_;
    if (used > kStallCpuSeconds && !stalled_) {
      stalled_ = true;
      stage::logError("Monkey: frame " + std::to_string(world.time().frameCount) + " in '" + world.activeSceneName() +
                      "' took " + std::to_string(used) + " s of CPU time (a stall)");
      finished_ = true;
    }
  }
  // The exit panel's yes would end the run: the monkey goes on from the home screen.
  if (stage::quitRequested()) {
    stage::clearQuitRequest();
    ++quits_;
    if (!world.buildList().empty()) world.loadScene(0);
  }
}

}  // namespace rhymes
