// Texture and Sprite assets from image files, with an optional JSON sidecar per sprite.
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <sstream>

#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"

namespace stage {
namespace {

using Json = nlohmann::json;

std::shared_ptr<Texture> loadTexture(const std::string& path, const std::filesystem::path& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read the image '" + path + "' (" + file.string() + ")";
    return nullptr;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Texture::decode(bytes.data(), bytes.size(), path, error);
}

bool readNumbers(const Json& j, std::size_t count, float* out) {
  if (!j.is_array() || j.size() != count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (!j[i].is_number()) return false;
    out[i] = j[i].get<float>();
  }
  return true;
}

// Applies the sidecar to the sprite; on any problem returns false with why and leaves it alone.
bool applySidecar(const std::string& text, Sprite& sprite, std::string& why) {
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) {
    why = "not valid JSON";
    return false;
  }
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
      if (!v.is_number() || v.get<float>() <= 0) {
        why = "'pixelsPerUnit' must be a positive number";
        return false;
      }
      s.pixelsPerUnit = v.get<float>();
    } else if (key == "rect") {
      float r[4];
      if (!readNumbers(v, 4, r)) {
        why = "'rect' must be [x, y, w, h] in pixels";
        return false;
      }
      const int x = static_cast<int>(r[0]), y = static_cast<int>(r[1]), w = static_cast<int>(r[2]),
                h = static_cast<int>(r[3]);
      const int tw = s.texture ? s.texture->width() : 0, th = s.texture ? s.texture->height() : 0;
      if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > tw || y + h > th) {
        why = "'rect' [" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(w) + ", " +
              std::to_string(h) + "] is not inside the " + std::to_string(tw) + "x" + std::to_string(th) + " image";
        return false;
      }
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
    std::ifstream in(sidecar, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string why;
    if (!in || !applySidecar(text.str(), *sprite, why))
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
}

}  // namespace stage
