// Texture and Sprite assets from image files, with an optional JSON sidecar per sprite.
#include <nlohmann/json.hpp>

#include <cstdint>

#include "engine/core/assets.h"
#include "engine/core/input_file.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/render/image_prefetch.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"

namespace stage {
namespace {

using Json = nlohmann::json;

std::shared_ptr<Texture> loadTexture(const std::string& path, const std::filesystem::path& file, std::string& error) {
  if (auto ahead = image_prefetch::take(path, file)) return ahead;
  return Texture::load(file, error, path);
}

bool readNumbers(const Json& j, std::size_t count, float* out) {
  if (!j.is_array() || j.size() != count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (!j[i].is_number() || !infile::toFloat(j[i].get<double>(), out[i])) return false;
  }
  return true;
}

// Applies the sidecar to the sprite; on any problem returns false with why and leaves it alone.
bool applySidecar(const std::string& text, Sprite& sprite, std::string& why) {
  Json j;
  if (!infile::parseJson(text, j, why)) return false;
  if (!j.is_object()) {
    why = "expected a JSON object";
    return false;
  }
  Sprite s = sprite;
  for (auto& [key, v] : j.items()) {
    if (key == "pivot") {
      float p[2];
      if (!readNumbers(v, 2, p)) {
        why = "'pivot' must be [x, y]";
        return false;
      }
      s.pivot = {p[0], p[1]};
    } else if (key == "pixelsPerUnit") {
      float ppu = 0;
      if (!v.is_number() || !infile::toFloat(v.get<double>(), ppu) || !(ppu > 0)) {
        why = "'pixelsPerUnit' must be a positive number";
        return false;
      }
      s.pixelsPerUnit = ppu;
    } else if (key == "rect") {
      // Whole pixels, checked as 64-bit integers so that x + w cannot overflow.
      std::int64_t r[4];
      if (!v.is_array() || v.size() != 4 || !infile::toInteger(v[0], r[0]) || !infile::toInteger(v[1], r[1]) ||
          !infile::toInteger(v[2], r[2]) || !infile::toInteger(v[3], r[3])) {
        why = "'rect' must be [x, y, w, h] in whole pixels";
        return false;
      }
      const std::int64_t tw = s.texture ? s.texture->width() : 0, th = s.texture ? s.texture->height() : 0;
      const auto outside = [](std::int64_t at, std::int64_t size, std::int64_t limit) {
        return at < 0 || size <= 0 || at > limit || size > limit - at;
      };
      if (outside(r[0], r[2], tw) || outside(r[1], r[3], th)) {
        why = "'rect' [" + std::to_string(r[0]) + ", " + std::to_string(r[1]) + ", " + std::to_string(r[2]) + ", " +
              std::to_string(r[3]) + "] is not inside the " + std::to_string(tw) + "x" + std::to_string(th) + " image";
        return false;
      }
      const int x = static_cast<int>(r[0]), y = static_cast<int>(r[1]), w = static_cast<int>(r[2]),
                h = static_cast<int>(r[3]);
      s.x = x;
      s.y = y;
      s.w = w;
      s.h = h;
    } else {
      why = "unknown key '" + key + "' (expected pivot, pixelsPerUnit, rect)";
      return false;
    }
  }
  sprite = std::move(s);
  return true;
}

std::shared_ptr<Sprite> loadSprite(const std::string& path, const std::filesystem::path& file, std::string& error) {
  // Through the cache, so a sprite and a texture asset of one image share the pixels.
  auto texture = Assets::load<Texture>(path, error);
  if (!texture) return nullptr;
  auto sprite = Sprite::whole(texture, path);
  std::filesystem::path sidecar = file;
  sidecar += ".json";
  std::error_code ec;
  if (std::filesystem::exists(sidecar, ec)) {
    std::string text, why;
    if (!infile::readFile(sidecar, text, why)) why = "cannot read it: " + why;
    else if (applySidecar(text, *sprite, why)) why.clear();
    if (!why.empty())
      logError("Sprite '" + path + "': sidecar '" + path + ".json': " + (why.empty() ? "unreadable" : why) +
               "; using the whole image, pivot centre, 100 pixels per unit");
  }
  return sprite;
}

}  // namespace

void registerRenderAssets() {
  Registry::global().add<SpriteRenderer>("SpriteRenderer");
  Assets::setLoader<Texture>(loadTexture);
  Assets::setLoader<Sprite>(loadSprite);
  Assets::setPrefetcher([](const std::vector<std::string>& paths) { image_prefetch::start(paths); },
                        [] { image_prefetch::end(); });
}

}  // namespace stage
