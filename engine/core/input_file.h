#pragma once
// Reading files that come from outside the program: the one place that decides what a
// readable file is, how JSON is parsed, and how numbers from files become program numbers.
// Every reader (scene files, build list, clips, controllers, build settings, the settings
// store, sprite sidecars, scripts, lyrics) goes through these.
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

namespace stage::infile {

// Larger input files are refused: nothing the app reads is near this.
constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;
// Arrays and objects nested deeper than this are refused before parsing.
constexpr int kMaxJsonDepth = 100;

// Reads a whole regular file into text. False, with why set ("is a folder", "No such file or
// directory", "is larger than 64 MiB", ...), for anything that is not a readable regular file.
// Never blocks on a pipe or a device.
bool readFile(const std::filesystem::path& file, std::string& text, std::string& why,
              std::size_t maxBytes = kMaxFileBytes);

// Drops a UTF-8 byte-order mark; true if there was one.
bool skipByteOrderMark(std::string_view& text);

// How deeply arrays and objects nest in JSON text (strings skipped); stops counting past limit.
int jsonDepth(std::string_view text, int limit);

// Parses JSON text. Every failure of the library (syntax, a number that overflows a double,
// ...) and nesting deeper than maxDepth returns false with why set to a phrase that follows
// "is" ("not valid JSON at byte 7: ...", "nested deeper than 100 levels"); never throws.
bool parseJson(std::string_view text, nlohmann::json& out, std::string& why, int maxDepth = kMaxJsonDepth);

// A number that fits a float: finite and within the float's range (no silent infinity).
inline bool toFloat(double d, float& out) {
  if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) return false;
  out = static_cast<float>(d);
  return true;
}

// A whole number in the range of I; false for fractions, infinities, NaN and anything out of
// range (converting those is undefined behaviour).
template <class I>
bool toInteger(double d, I& out) {
  static_assert(std::is_integral_v<I> && !std::is_same_v<I, bool>);
  if (!std::isfinite(d) || d != std::floor(d)) return false;
  // The bounds as doubles: min is a power of two (exact); max + 1 is one too.
  const double lo = static_cast<double>(std::numeric_limits<I>::min());
  const double hiExclusive = std::ldexp(1.0, std::numeric_limits<I>::digits);
  if (d < lo || d >= hiExclusive) return false;
  out = static_cast<I>(d);
  return true;
}

// A JSON integer (or a number with no fraction) in the range of I.
template <class I>
bool toInteger(const nlohmann::json& j, I& out) {
  if (j.is_number_unsigned()) {
    const auto u = j.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) return false;
    out = static_cast<I>(u);
    return true;
  }
  if (j.is_number_integer()) {
    const auto i = j.get<std::int64_t>();
    if constexpr (std::is_signed_v<I>) {
      if (i < static_cast<std::int64_t>(std::numeric_limits<I>::min()) ||
          i > static_cast<std::int64_t>(std::numeric_limits<I>::max()))
        return false;
    } else {
      if (i < 0 || static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(std::numeric_limits<I>::max()))
        return false;
    }
    out = static_cast<I>(i);
    return true;
  }
  if (j.is_number_float()) return toInteger(j.get<double>(), out);
  return false;
}

}  // namespace stage::infile
