#pragma once
// The engine's one seedable random generator.
#include <cstdint>
#include <random>

namespace stage {

class Random {
 public:
  explicit Random(std::uint64_t seed = 5489u) : engine_(seed) {}
  void seed(std::uint64_t s) { engine_.seed(s); }
  // Uniform integer in [minInclusive, maxExclusive); returns minInclusive when the range is empty.
  int range(int minInclusive, int maxExclusive);
  // Uniform float in [minInclusive, maxInclusive]; the bounds may come in either order.
  float range(float minInclusive, float maxInclusive);
  // Uniform float in [0, 1].
  float value() { return range(0.0f, 1.0f); }

 private:
  std::mt19937_64 engine_;
};

// The process-wide generator the app's components use.
Random& random();

}  // namespace stage
