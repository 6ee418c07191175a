#include "engine/core/random.h"

#include <utility>

namespace stage {

int Random::range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  std::uniform_int_distribution<int> d(minInclusive, maxExclusive - 1);
  return d(engine_);
}

float Random::range(float a, float b) {
  if (a > b) std::swap(a, b);
  if (a == b) return a;
  std::uniform_real_distribution<double> d(a, std::nextafter(double(b), double(b) + 1.0));
  return static_cast<float>(std::min(d(engine_), double(b)));
}

Random& random() {
  static Random r;
  return r;
}

}  // namespace stage
