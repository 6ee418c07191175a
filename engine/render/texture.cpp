#include "engine/render/texture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstring>

#include "engine/core/config.h"
#include "engine/core/input_file.h"
#include "engine/core/log.h"

namespace stage {
namespace {

std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(std::lround(clamp01(v) * 255.0f)); }

std::uint32_t bigEndian(const std::uint8_t* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

// The decoder's own limit: a surface's byte size must fit an int.
constexpr std::uint64_t kMaxDecodedBytes = std::uint64_t{INT32_MAX};
// Pictures that decode to more than this are drawn, with a warning about the cost.
constexpr std::uint64_t kHeavyDecodedBytes = std::uint64_t{64} << 20;

}  // namespace

bool readImageHeader(const std::uint8_t* data, std::size_t size, ImageHeader& out) {
  static const std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 24 && std::memcmp(data, kPng, 8) == 0 && std::memcmp(data + 12, "IHDR", 4) == 0) {
    out = {"PNG", bigEndian(data + 16, 4), bigEndian(data + 20, 4)};
    return true;
  }
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
  // JPEG: walk the segments to the first start-of-frame marker, which holds the size.
  std::size_t i = 2;
  while (i + 1 < size) {
    if (data[i] != 0xFF) return false;
    const std::uint8_t marker = data[i + 1];
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      i += 2;
      continue;
    }
    if (i + 4 > size) return false;
    const std::size_t length = bigEndian(data + i + 2, 2);
    if (length < 2) return false;
    const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (startOfFrame) {
      if (length < 7 || i + 9 > size) return false;
      out = {"JPEG", bigEndian(data + i + 7, 2), bigEndian(data + i + 5, 2)};
      return true;
    }
    if (marker == 0xD9 || marker == 0xDA) return false;  // end, or scan data before any frame
    i += 2 + length;
  }
  return false;
}

int maxImageSide() {
  const int side = buildConfig().getInt("render.maxImageSide", kDefaultMaxImageSide);
  return side > 0 ? side : kDefaultMaxImageSide;
}

Texture::Texture(int width, int height, std::string name)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      name_(std::move(name)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 0) {}

std::vector<std::uint8_t>& Texture::pixels() {
  restorePixels();
  restore_ = nullptr;  // changed by its owner from now on: the file no longer has them
  return pixels_;
}

const std::vector<std::uint8_t>& Texture::pixels() const {
  restorePixels();
  return pixels_;
}

bool Texture::dropPixels() const {
  if (!restore_ || dropped_) return false;
  std::vector<std::uint8_t>().swap(pixels_);
  dropped_ = true;
  return true;
}

void Texture::restorePixels() const {
  if (!dropped_) return;
  dropped_ = false;
  std::string error;
  std::vector<std::uint8_t> back;
  const std::size_t want = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4;
  if (!restore_(back, error) || back.size() != want) {
    logError("Texture '" + name_ + "': its pixels cannot be read again (" +
             (error.empty() ? "the picture changed size" : error) + "); drawn transparent");
    back.assign(want, 0);
  }
  pixels_ = std::move(back);
}

bool Texture::opaque() const {
  if (opaqueRevision_ != revision_) {
    const auto& px = pixels();
    bool all = true;
    for (std::size_t i = 3; i < px.size() && all; i += 4) all = px[i] == 255;
    opaque_ = all && !px.empty();
    opaqueRevision_ = revision_;
  }
  return opaque_;
}

Color Texture::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color::clear();
  restorePixels();
  const std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4];
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void Texture::fill(Color c) {
  const std::uint8_t rgba[4] = {toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a)};
  auto& px = pixels();
  for (std::size_t i = 0; i < px.size(); i += 4) std::memcpy(&px[i], rgba, 4);
  touch();
}

std::shared_ptr<Texture> Texture::decode(const std::uint8_t* data, std::size_t size, std::string name,
                                         std::string& error) {
  if (!data || size == 0) {
    error = "'" + name + "' is empty, not an image";
    return nullptr;
  }
  // The header first: a picture too large to hold is refused before any pixel is decoded.
  ImageHeader header;
  if (!readImageHeader(data, size, header)) {
    error = "'" + name + "' is not a PNG or JPEG image (no image header)";
    return nullptr;
  }
  const std::uint64_t side = static_cast<std::uint64_t>(maxImageSide());
  const std::uint64_t bytes = std::uint64_t{header.width} * header.height * 4;
  if (header.width == 0 || header.height == 0) {
    error = "'" + name + "' is a " + header.format + " image of no pixels (" + std::to_string(header.width) + "x" +
            std::to_string(header.height) + ")";
    return nullptr;
  }
  if (header.width > side || header.height > side || bytes > kMaxDecodedBytes) {
    error = "'" + name + "' is a " + std::to_string(header.width) + "x" + std::to_string(header.height) + " " +
            header.format + " image, larger than " + std::to_string(side) + " pixels on a side (render.maxImageSide)" +
            (bytes > kMaxDecodedBytes ? " or 2 GB decoded" : "") + "; not loaded";
    return nullptr;
  }
  if (bytes > kHeavyDecodedBytes)
    logWarning("Image '" + name + "' is " + std::to_string(header.width) + "x" + std::to_string(header.height) + " (" +
               std::to_string(bytes >> 20) + " MB decoded); pictures this large slow every frame that draws them");
  if (size > static_cast<std::size_t>(INT32_MAX)) {
    error = "'" + name + "' is larger than 2 GB";
    return nullptr;
  }
  SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
  SDL_Surface* loaded = rw ? IMG_Load_RW(rw, 1) : nullptr;
  if (!loaded) {
    error = "'" + name + "' is not a PNG or JPEG image (" + IMG_GetError() + ")";
    return nullptr;
  }
  // One layout for every source format: bytes R, G, B, A in memory.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (!rgba) {
    error = "'" + name + "': cannot convert the image to RGBA (" + SDL_GetError() + ")";
    return nullptr;
  }
  auto tex = std::make_shared<Texture>(rgba->w, rgba->h, std::move(name));
  const std::size_t row = static_cast<std::size_t>(rgba->w) * 4;
  SDL_LockSurface(rgba);
  for (int y = 0; y < rgba->h; ++y)
    std::memcpy(tex->pixels_.data() + static_cast<std::size_t>(y) * row,
                static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::size_t>(y) * static_cast<std::size_t>(rgba->pitch), row);
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return tex;
}

std::shared_ptr<Texture> Texture::load(const std::filesystem::path& file, std::string& error, std::string name) {
  std::string bytes, why;
  if (!infile::readFile(file, bytes, why, kMaxImageFileBytes)) {
    error = "cannot read the image file '" + file.string() + "': " + why;
    return nullptr;
  }
  auto tex = decode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                    name.empty() ? file.string() : std::move(name), error);
  if (tex) tex->setRestore(fromFile(file));
  return tex;
}

Texture::Restore Texture::fromFile(std::filesystem::path file) {
  return [file = std::move(file)](std::vector<std::uint8_t>& pixels, std::string& why) {
    std::string bytes;
    if (!infile::readFile(file, bytes, why, kMaxImageFileBytes)) return false;
    auto again = decode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), file.string(), why);
    if (!again) return false;
    pixels = std::move(again->pixels_);
    return true;
  };
}

bool Texture::savePng(const std::filesystem::path& file, std::string& error) const {
  if (width_ == 0 || height_ == 0) {
    error = "cannot write '" + file.string() + "': the image is empty";
    return false;
  }
  restorePixels();
  // The surface only borrows the pixels; IMG_SavePNG does not write to them.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(pixels_.data()), width_, height_, 32,
                                                      width_ * 4, SDL_PIXELFORMAT_RGBA32);
  if (!s) {
    error = "cannot write '" + file.string() + "' (" + SDL_GetError() + ")";
    return false;
  }
  const bool ok = IMG_SavePNG(s, file.string().c_str()) == 0;
  SDL_FreeSurface(s);
  if (!ok) error = "cannot write '" + file.string() + "' (" + IMG_GetError() + ")";
  return ok;
}

std::shared_ptr<Sprite> Sprite::whole(std::shared_ptr<Texture> texture, std::string name) {
  auto s = std::make_shared<Sprite>();
  if (texture) {
    s->w = texture->width();
    s->h = texture->height();
    s->name = name.empty() ? texture->name() : std::move(name);
  } else {
    s->name = std::move(name);
  }
  s->texture = std::move(texture);
  return s;
}

}  // namespace stage
