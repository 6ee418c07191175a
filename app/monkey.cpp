#include "app/monkey.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/platform/application.h"
#include "engine/platform/url_opener.h"

namespace rhymes {

ThreadTimes threadTimes() {
  ThreadTimes t;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  t.wall = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
  rusage ru{};
  if (getrusage(RUSAGE_THREAD, &ru) == 0)
    t.system = static_cast<double>(ru.ru_stime.tv_sec) + static_cast<double>(ru.ru_stime.tv_usec) * 1e-6;
  // Time on a CPU, then time waiting for one, in nanoseconds.
  if (std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
    unsigned long long onCpu = 0, waited = 0;
    if (std::fscanf(f, "%llu %llu", &onCpu, &waited) == 2) t.waiting = static_cast<double>(waited) * 1e-9;
    std::fclose(f);
  }
  return t;
}

double ownSeconds(const ThreadTimes& a, const ThreadTimes& b) {
  return (b.wall - a.wall) - (b.waiting - a.waiting) - (b.system - a.system);
}

Monkey::Monkey(std::uint64_t events, std::uint64_t seed, double stallSeconds)
    : total_(events), rng_(seed), stallSeconds_(stallSeconds) {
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
  frameStart_ = threadTimes();
  const std::string& screen = world.activeSceneName();
  if (std::find(screensSeen_.begin(), screensSeen_.end(), screen) == screensSeen_.end()) screensSeen_.push_back(screen);
  for (;;) {
    if (current_) {
      current_->beforeFrame(world);
      if (!current_->finished()) {
        if (world.time().frameCount - eventStartFrame_ > kEventFrameLimit) {
          stage::logError("Monkey: event " + std::to_string(played_) + " in '" + screen + "' has not ended after " +
                          std::to_string(kEventFrameLimit) + " frames; the game's clock stands at " +
                          std::to_string(world.time().time) + " s");
          current_.reset();
          finished_ = true;
        }
        return;
      }
      current_.reset();
      ++played_;
      if (played_ % kProgressEvery == 0 || played_ == total_)
        stage::logInfo("Monkey: " + std::to_string(played_) + " of " + std::to_string(total_) + " events, in '" +
                       screen + "' at frame " + std::to_string(world.time().frameCount));
      if (played_ >= total_) {
        finished_ = true;
        return;
      }
      // Every screen gets its turn, also those the taps would seldom reach, and in a short run too.
      const auto& list = world.buildList();
      const std::uint64_t perScreen =
          list.empty() ? kEventsPerScreen : std::clamp<std::uint64_t>(total_ / list.size(), 1, kEventsPerScreen);
      if (played_ % perScreen == 0 && !list.empty()) {
        // In the monkey's own order: a Back key home in between does not start it again.
        turn_ = (turn_ + 1) % static_cast<int>(list.size());
        world.loadScene(turn_);
      }
    }
    current_.emplace(nextEvent(world));
    eventStartFrame_ = world.time().frameCount;
  }
}

void Monkey::afterFrame(stage::World& world) {
  if (frameStart_ && !stalled_) {
    const ThreadTimes end = threadTimes();
    const double own = ownSeconds(*frameStart_, end);
    if (own > stallSeconds_) {
      stalled_ = true;
      char figures[160];
      std::snprintf(figures, sizeof figures, "%.1f s of its own time (%.1f s in all, %.1f s waiting for a CPU, %.1f s in the kernel)",
                    own, end.wall - frameStart_->wall, end.waiting - frameStart_->waiting,
                    end.system - frameStart_->system);
      stage::logError("Monkey: frame " + std::to_string(world.time().frameCount) + " in '" + world.activeSceneName() +
                      "' took " + figures + ": a stall");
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
