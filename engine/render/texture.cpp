#include "engine/render/texture.h"

#include <SDL.h>
#include <SDL_image.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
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
  const bool again = everHeld_;
  everHeld_ = true;
  if (!restore_(width_, height_, back, error) || back.size() != want) {
    logError("Texture '" + name_ + "': its pixels cannot be read" + (again ? " again" : "") + " (" +
             (error.empty() ? "the picture changed size" : error) + "); drawn transparent");
    back.assign(want, 0);
  }
  pixels_ = std::move(back);
}

bool Texture::opaque() const {
  if (opaqueRevision_ != revision_) {
    opaque_ = allOpaque(pixels());
    opaqueRevision_ = revision_;
  }
  return opaque_;
}

bool Texture::allOpaque(const std::vector<std::uint8_t>& rgba) {
  bool all = true;
  for (std::size_t i = 3; i < rgba.size() && all; i += 4) all = rgba[i] == 255;
  return all && !rgba.empty();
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

namespace {

// The header first: a picture too large to hold is refused before any pixel is decoded.
bool checkImage(const std::uint8_t* data, std::size_t size, const std::string& name, ImageHeader& header,
                std::string& error) {
  if (!data || size == 0) {
    error = "'" + name + "' is empty, not an image";
    return false;
  }
  if (!readImageHeader(data, size, header)) {
    error = "'" + name + "' is not a PNG or JPEG image (no image header)";
    return false;
  }
  const std::uint64_t side = static_cast<std::uint64_t>(maxImageSide());
  const std::uint64_t bytes = std::uint64_t{header.width} * header.height * 4;
  if (header.width == 0 || header.height == 0) {
    error = "'" + name + "' is a " + header.format + " image of no pixels (" + std::to_string(header.width) + "x" +
            std::to_string(header.height) + ")";
    return false;
  }
  if (header.width > side || header.height > side || bytes > kMaxDecodedBytes) {
    error = "'" + name + "' is a " + std::to_string(header.width) + "x" + std::to_string(header.height) + " " +
            header.format + " image, larger than " + std::to_string(side) + " pixels on a side (render.maxImageSide)" +
            (bytes > kMaxDecodedBytes ? " or 2 GB decoded" : "") + "; not loaded";
    return false;
  }
  if (size > static_cast<std::size_t>(INT32_MAX)) {
    error = "'" + name + "' is larger than 2 GB";
    return false;
  }
  return true;
}

// Decodes the picture of a checked header straight into pixels (width*height*4 bytes, RGBA).
bool decodeInto(const std::uint8_t* data, std::size_t size, const std::string& name, const ImageHeader& header,
                std::uint8_t* pixels, std::string& error) {
  const int w = static_cast<int>(header.width), h = static_cast<int>(header.height);
  if (header.format == "PNG") {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    bool ok = png_image_begin_read_from_memory(&image, data, size) != 0;
    if (ok && (image.width != header.width || image.height != header.height)) {
      png_image_free(&image);
      error = "'" + name + "' is not a PNG or JPEG image (its size is not the header's)";
      return false;
    }
    image.format = PNG_FORMAT_RGBA;
    ok = ok && png_image_finish_read(&image, nullptr, pixels, w * 4, nullptr) != 0;
    if (!ok) {
      error = "'" + name + "' is not a PNG or JPEG image (" + image.message + ")";
      png_image_free(&image);
      return false;
    }
    return true;
  }
  SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
  SDL_Surface* loaded = rw ? IMG_Load_RW(rw, 1) : nullptr;
  if (!loaded) {
    error = "'" + name + "' is not a PNG or JPEG image (" + IMG_GetError() + ")";
    return false;
  }
  bool ok = loaded->w == w && loaded->h == h;
  if (!ok) error = "'" + name + "' is not a PNG or JPEG image (its size is not the header's)";
  if (ok && SDL_LockSurface(loaded) == 0) {
    // One layout for every source format: bytes R, G, B, A in memory.
    ok = SDL_ConvertPixels(w, h, loaded->format->format, loaded->pixels, loaded->pitch, SDL_PIXELFORMAT_RGBA32,
                           pixels, w * 4) == 0;
    SDL_UnlockSurface(loaded);
    if (!ok) error = "'" + name + "': cannot convert the image to RGBA (" + SDL_GetError() + ")";
  }
  SDL_FreeSurface(loaded);
  return ok;
}

// Bilinear scaling of RGBA pixels a source row at a time, each row handed over once and in
// order: no more than two rows of the source are held. Pixel centres map onto pixel centres;
// weights are in 256ths.
class RowScaler {
 public:
  RowScaler(int w, int h, int tw, int th, std::uint8_t* out)
      : h_(h), tw_(tw), th_(th), out_(out), xs_(static_cast<std::size_t>(tw)) {
    for (int x = 0; x < tw; ++x) xs_[static_cast<std::size_t>(x)] = at(x, w, tw);
    rows_[0].resize(static_cast<std::size_t>(tw) * 4);
    rows_[1].resize(static_cast<std::size_t>(tw) * 4);
  }
  // The next source row, w*4 bytes.
  void push(const std::uint8_t* row) {
    const int r = pushed_++;
    std::uint16_t* h = rows_[r & 1].data();
    for (int x = 0; x < tw_; ++x) {
      const Tap& t = xs_[static_cast<std::size_t>(x)];
      const std::uint8_t* a = row + static_cast<std::size_t>(t.i0) * 4;
      const std::uint8_t* b = row + static_cast<std::size_t>(t.i1) * 4;
      for (int c = 0; c < 4; ++c)
        h[x * 4 + c] = static_cast<std::uint16_t>(a[c] * (256 - t.f) + b[c] * t.f);
    }
    for (; next_ < th_; ++next_) {
      const Tap t = at(next_, h_, th_);
      if (t.i1 > r) break;
      const std::uint16_t* a = rows_[t.i0 & 1].data();
      const std::uint16_t* b = rows_[t.i1 & 1].data();
      std::uint8_t* o = out_ + static_cast<std::size_t>(next_) * static_cast<std::size_t>(tw_) * 4;
      for (int i = 0; i < tw_ * 4; ++i)
        o[i] = static_cast<std::uint8_t>((a[i] * static_cast<std::uint32_t>(256 - t.f) + b[i] * static_cast<std::uint32_t>(t.f) + 32768) >> 16);
    }
  }
  bool done() const { return next_ == th_; }

 private:
  struct Tap {
    int i0 = 0, i1 = 0, f = 0;  // the two source pixels and the second one's weight
  };
  static Tap at(int d, int n, int dn) {
    const double s = (d + 0.5) * n / dn - 0.5;
    Tap t;
    if (s <= 0) return t;
    t.i0 = std::min(static_cast<int>(s), n - 1);
    t.i1 = std::min(t.i0 + 1, n - 1);
    t.f = t.i1 == t.i0 ? 0 : static_cast<int>(std::lround((s - t.i0) * 256));
    if (t.f == 256) t.i0 = t.i1, t.f = 0;
    return t;
  }
  int h_, tw_, th_;
  std::uint8_t* out_;
  std::vector<Tap> xs_;
  std::vector<std::uint16_t> rows_[2];
  int pushed_ = 0, next_ = 0;
};

// A PNG decoded a row at a time into a scaler.
struct PngSource {
  const std::uint8_t* data;
  std::size_t size, at = 0;
  char message[200] = "";
};

void pngRead(png_structp png, png_bytep out, png_size_t n) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  if (n > src->size - src->at) png_error(png, "the file ends early");
  std::memcpy(out, src->data + src->at, n);
  src->at += n;
}
void pngFailed(png_structp png, png_const_charp message) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  std::snprintf(src->message, sizeof src->message, "%s", message);
  png_longjmp(png, 1);
}
void pngWarned(png_structp, png_const_charp) {}

// 1: scaled; 0: a PNG this does not stream (interlaced, 16 bits or colour managed: decoded
// whole instead); -1: broken, with src.message. Nothing here owns memory across the jump.
int pngRows(png_structp png, png_infop info, PngSource& src, RowScaler* scaler, std::uint8_t* row, int w, int h) {
  if (setjmp(png_jmpbuf(png))) return -1;
  png_set_read_fn(png, &src, pngRead);
  png_read_info(png, info);
  if (static_cast<int>(png_get_image_width(png, info)) != w || static_cast<int>(png_get_image_height(png, info)) != h) {
    std::snprintf(src.message, sizeof src.message, "its size is not the header's");
    return -1;
  }
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE || png_get_bit_depth(png, info) > 8 ||
      png_get_valid(png, info, PNG_INFO_gAMA | PNG_INFO_cHRM | PNG_INFO_iCCP))
    return 0;
  png_set_expand(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<std::size_t>(w) * 4) return 0;
  for (int y = 0; y < h; ++y) {
    png_read_row(png, row, nullptr);
    scaler->push(row);
  }
  return 1;
}

// The PNG scaled to tw x th without its full-size pixels; 0 when it is not streamed (see pngRows).
int decodePngScaled(const std::uint8_t* data, std::size_t size, const ImageHeader& header, int tw, int th,
                    std::vector<std::uint8_t>& out, std::string& why) {
  const int w = static_cast<int>(header.width), h = static_cast<int>(header.height);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return 0;
  }
  PngSource src{data, size};
  png_set_error_fn(png, &src, pngFailed, pngWarned);
  out.assign(static_cast<std::size_t>(tw) * static_cast<std::size_t>(th) * 4, 0);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 4);
  RowScaler scaler(w, h, tw, th, out.data());
  const int result = pngRows(png, info, src, &scaler, row.data(), w, h);
  png_destroy_read_struct(&png, &info, nullptr);
  if (result < 0) why = std::string("not a PNG or JPEG image (") + src.message + ")";
  return result > 0 && !scaler.done() ? 0 : result;
}

// The pixels of an encoded picture, full size or scaled to w x h.
bool readImage(const std::uint8_t* data, std::size_t size, const std::string& name, int w, int h,
               std::vector<std::uint8_t>& pixels, std::string& why) {
  ImageHeader header;
  if (!checkImage(data, size, name, header, why)) return false;
  const int fw = static_cast<int>(header.width), fh = static_cast<int>(header.height);
  if (header.format == "PNG" && (fw != w || fh != h)) {
    const int streamed = decodePngScaled(data, size, header, w, h, pixels, why);
    if (streamed != 0) return streamed > 0;
  }
  std::vector<std::uint8_t> full(static_cast<std::size_t>(fw) * static_cast<std::size_t>(fh) * 4);
  if (!decodeInto(data, size, name, header, full.data(), why)) return false;
  if (fw == w && fh == h) {
    pixels = std::move(full);
    return true;
  }
  if (!Texture::scale(full, fw, fh, pixels, w, h)) {
    why = "cannot scale it to " + std::to_string(w) + "x" + std::to_string(h);
    return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<Texture> Texture::decode(const std::uint8_t* data, std::size_t size, std::string name,
                                         std::string& error) {
  ImageHeader header;
  if (!checkImage(data, size, name, header, error)) return nullptr;
  const std::uint64_t bytes = std::uint64_t{header.width} * header.height * 4;
  if (bytes > kHeavyDecodedBytes)
    logWarning("Image '" + name + "' is " + std::to_string(header.width) + "x" + std::to_string(header.height) + " (" +
               std::to_string(bytes >> 20) + " MB decoded); pictures this large slow every frame that draws them");
  auto tex = std::make_shared<Texture>(static_cast<int>(header.width), static_cast<int>(header.height), std::move(name));
  if (!decodeInto(data, size, tex->name_, header, tex->pixels_.data(), error)) return nullptr;
  return tex;
}

std::shared_ptr<Texture> Texture::deferred(int width, int height, std::string name, Restore restore) {
  auto tex = std::make_shared<Texture>(0, 0, std::move(name));
  tex->width_ = std::max(width, 0);
  tex->height_ = std::max(height, 0);
  tex->restore_ = std::move(restore);
  tex->dropped_ = tex->restore_ != nullptr;
  tex->everHeld_ = !tex->dropped_;
  if (!tex->restore_) tex->pixels_.assign(static_cast<std::size_t>(tex->width_) * static_cast<std::size_t>(tex->height_) * 4, 0);
  return tex;
}

std::shared_ptr<Texture> Texture::load(const std::filesystem::path& file, std::string& error, std::string name) {
  std::string bytes, why;
  if (!infile::readFile(file, bytes, why, kMaxImageFileBytes)) {
    error = name.empty() ? "cannot read the image file '" + file.string() + "': " + why
                         : "cannot read the image '" + name + "' (" + file.string() + "): " + why;
    return nullptr;
  }
  if (name.empty()) name = file.string();
  ImageHeader header;
  if (!checkImage(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), name, header, error))
    return nullptr;
  const std::uint64_t decoded = std::uint64_t{header.width} * header.height * 4;
  if (decoded > kHeavyDecodedBytes)
    logWarning("Image '" + name + "' is " + std::to_string(header.width) + "x" + std::to_string(header.height) + " (" +
               std::to_string(decoded >> 20) + " MB decoded); pictures this large slow every frame that draws them");
  return deferred(static_cast<int>(header.width), static_cast<int>(header.height), std::move(name), fromFile(file));
}

Texture::Restore Texture::fromFile(std::filesystem::path file) {
  return [file = std::move(file)](int w, int h, std::vector<std::uint8_t>& pixels, std::string& why) {
    std::string bytes;
    if (!infile::readFile(file, bytes, why, kMaxImageFileBytes)) return false;
    return readImage(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), file.string(), w, h, pixels, why);
  };
}

std::shared_ptr<Texture> Texture::decodeKeeping(std::vector<std::uint8_t> bytes, std::string name, std::string& error) {
  auto tex = decode(bytes.data(), bytes.size(), name, error);
  if (!tex) return nullptr;
  auto kept = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  tex->setRestore([kept, name = std::move(name)](int w, int h, std::vector<std::uint8_t>& pixels, std::string& why) {
    return readImage(kept->data(), kept->size(), name, w, h, pixels, why);
  });
  // Decoded to check it; until first read (a picture fetched for later, say) only its bytes stay.
  tex->dropPixels();
  return tex;
}

bool Texture::decodePixels(const std::uint8_t* data, std::size_t size, const std::string& name, int width, int height,
                           std::vector<std::uint8_t>& pixels, std::string& error) {
  return readImage(data, size, name, width, height, pixels, error);
}

void Texture::holdScaled(int width, int height, std::vector<std::uint8_t> pixels) {
  if (!dropped_ || pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) return;
  scaled_ = std::move(pixels);
  scaledWidth_ = width;
  scaledHeight_ = height;
}

bool Texture::scale(const std::vector<std::uint8_t>& from, int w, int h, std::vector<std::uint8_t>& to, int tw,
                    int th) {
  if (w <= 0 || h <= 0 || tw <= 0 || th <= 0 || from.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4)
    return false;
  to.assign(static_cast<std::size_t>(tw) * static_cast<std::size_t>(th) * 4, 0);
  RowScaler scaler(w, h, tw, th, to.data());
  for (int y = 0; y < h; ++y) scaler.push(from.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4);
  return true;
}

std::vector<std::uint8_t> Texture::scaledPixels(int width, int height) const {
  width = std::max(width, 1);
  height = std::max(height, 1);
  std::vector<std::uint8_t> out;
  const bool same = width == width_ && height == height_;
  if (!dropped_) {
    if (same) return pixels_;
    if (scale(pixels_, width_, height_, out, width, height)) return out;
    logError("Texture '" + name_ + "' cannot be scaled to " + std::to_string(width) + "x" + std::to_string(height) +
             "; drawn transparent");
  } else if (!scaled_.empty() && width == scaledWidth_ && height == scaledHeight_) {
    everHeld_ = true;
    out.swap(scaled_);  // made ahead, wanted once
    return out;
  } else {
    std::string error;
    const std::size_t want = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    if (restore_(width, height, out, error) && out.size() == want) return out;
    logError("Texture '" + name_ + "': its pixels cannot be read" + (everHeld_ ? " again" : "") + " (" +
             (error.empty() ? "the picture changed size" : error) + "); drawn transparent");
  }
  out.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  return out;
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
