#include "engine/core/start_marks.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace stage {
namespace {

double wallSeconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

bool mark(const char* name, bool& printed, bool always) {
  if (printed) return false;
  const std::optional<double> t0 = peerStartSeconds();
  if (!t0 && !always) return false;
  printed = true;
  std::printf("%s\n", startMarkLine(name, t0, wallSeconds()).c_str());
  std::fflush(stdout);
  return true;
}

bool scriptStartPrinted = false;
bool firstFramePrinted = false;

}  // namespace

std::optional<double> peerStartSeconds() {
  const char* v = std::getenv("PEER_T0");
  if (!v || !*v) return std::nullopt;
  char* end = nullptr;
  const double t = std::strtod(v, &end);
  if (end == v || *end != '\0' || !(t > 0)) return std::nullopt;
  return t;
}

std::string startMarkLine(const std::string& name, std::optional<double> t0, double now) {
  if (!t0) return "PEER " + name + "_ms=unknown";
  char b[32];
  std::snprintf(b, sizeof b, "%.1f", (now - *t0) * 1000);
  return "PEER " + name + "_ms=" + b;
}

bool markScriptStart(bool always) { return mark("script_start", scriptStartPrinted, always); }
bool markFirstFrame(bool always) { return mark("first_frame", firstFramePrinted, always); }

}  // namespace stage
