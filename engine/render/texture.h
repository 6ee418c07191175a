#pragma once
// Pixels on the CPU (RGBA8), and sprites: rectangles of a texture placed in the world.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace stage {

// An image file's format and size, read from its header without decoding it.
struct ImageHeader {
  std::string format;  // "PNG" or "JPEG"
  std::uint64_t width = 0, height = 0;
};
// False when the bytes do not start like a PNG or JPEG image.
bool readImageHeader(const std::uint8_t* data, std::size_t size, ImageHeader& out);

// Pictures larger than this on a side are refused (the build setting render.maxImageSide).
constexpr int kDefaultMaxImageSide = 8192;
int maxImageSide();
// Image files larger than this are not read.
constexpr std::size_t kMaxImageFileBytes = std::size_t{256} << 20;

class Texture {
 public:
  Texture(int width, int height, std::string name = {});

  // Remakes the pixels of a texture whose pixels were dropped, at width x height (width*height*4
  // bytes): the texture's own size, or a smaller one for a backend that holds it smaller. False
  // when it cannot.
  using Restore = std::function<bool(int width, int height, std::vector<std::uint8_t>& pixels, std::string& error)>;
  // A texture whose pixels are made by restore when first read: none are held until then.
  static std::shared_ptr<Texture> deferred(int width, int height, std::string name, Restore restore);

  int width() const { return width_; }
  int height() const { return height_; }
  const std::string& name() const { return name_; }
  // RGBA8, rows top to bottom; call touch() after changing them. Pixels dropped after an
  // upload are remade first; writable access keeps them from being dropped again.
  std::vector<std::uint8_t>& pixels();
  const std::vector<std::uint8_t>& pixels() const;
  void touch() { ++revision_; }

  // Pixels already made at width x height (say on another thread) for a texture whose pixels are
  // not held: handed over by the first scaledPixels() at that size instead of being made there.
  void holdScaled(int width, int height, std::vector<std::uint8_t> pixels);
  // Lets dropPixels() free the pixels: restore remakes them when they are read again.
  void setRestore(Restore restore) { restore_ = std::move(restore); }
  bool restorable() const { return static_cast<bool>(restore_); }
  // Frees the pixels of a restorable texture (drawing backends call it once they hold their
  // own copy); false when it keeps them.
  bool dropPixels() const;
  bool pixelsHeld() const { return !dropped_; }
  // The pixels at width x height, scaled smoothly (bilinear) when that is not the texture's size.
  // Pixels not held are made at that size and not kept: the full-size ones are never held.
  std::vector<std::uint8_t> scaledPixels(int width, int height) const;
  // Whether every pixel is fully opaque (worked out once per revision).
  bool opaque() const;
  static bool allOpaque(const std::vector<std::uint8_t>& rgba);
  std::uint64_t revision() const { return revision_; }
  Color pixel(int x, int y) const;
  void fill(Color c);

  // Decodes PNG or JPEG bytes; nullptr with error set when they are not an image, or when
  // the header gives a size beyond maxImageSide() (checked before decoding).
  static std::shared_ptr<Texture> decode(const std::uint8_t* data, std::size_t size, std::string name,
                                         std::string& error);
  // Decodes like decode() (so bad bytes are refused here) and keeps the bytes instead of the
  // pixels: they are decoded again when first read, and may be dropped again once uploaded (for
  // pictures that come from no file).
  static std::shared_ptr<Texture> decodeKeeping(std::vector<std::uint8_t> bytes, std::string name, std::string& error);
  // Reads an image file's header (name: the texture's name, default the path); nullptr with
  // error set when the file cannot be read, is not an image or is too large. The pixels are
  // decoded from the file when first read, and may be dropped once uploaded: a picture that
  // turns out broken then is logged and drawn transparent.
  static std::shared_ptr<Texture> load(const std::filesystem::path& file, std::string& error, std::string name = {});
  // Restores pixels by decoding the file again.
  static Restore fromFile(std::filesystem::path file);
  // Scales RGBA pixels of w x h to tw x th (bilinear); false when they cannot be.
  static bool scale(const std::vector<std::uint8_t>& from, int w, int h, std::vector<std::uint8_t>& to, int tw, int th);
  // The pixels of PNG or JPEG bytes at width x height, scaled as scaledPixels() scales those of
  // a picture read from a file; false with error set when they cannot be.
  static bool decodePixels(const std::uint8_t* data, std::size_t size, const std::string& name, int width, int height,
                           std::vector<std::uint8_t>& pixels, std::string& error);
  // Writes the pixels as a PNG; false with error set on failure.
  bool savePng(const std::filesystem::path& file, std::string& error) const;

  // Cache slot for the drawing backend (its own texture object for these pixels).
  mutable std::shared_ptr<void> backendHandle;
  mutable const void* backendOwner = nullptr;
  mutable std::uint64_t backendRevision = 0;

 private:
  void restorePixels() const;
  int width_, height_;
  std::string name_;
  mutable std::vector<std::uint8_t> pixels_;
  std::uint64_t revision_ = 1;
  Restore restore_;
  mutable bool dropped_ = false;
  mutable std::vector<std::uint8_t> scaled_;  // see holdScaled()
  int scaledWidth_ = 0, scaledHeight_ = 0;
  mutable bool everHeld_ = true;  // false until a deferred texture's pixels are first made
  mutable std::uint64_t opaqueRevision_ = 0;
  mutable bool opaque_ = false;
};

// A rectangle of a texture with a pivot; pixelsPerUnit pixels make one world unit.
struct Sprite {
  std::string name;
  std::shared_ptr<Texture> texture;
  int x = 0, y = 0, w = 0, h = 0;  // in texture pixels, origin top-left
  Vec2 pivot{0.5f, 0.5f};          // 0..1 from the bottom-left of the rectangle
  float pixelsPerUnit = 100;

  Vec2 worldSize() const { return {w / pixelsPerUnit, h / pixelsPerUnit}; }
  // The whole texture as a sprite.
  static std::shared_ptr<Sprite> whole(std::shared_ptr<Texture> texture, std::string name = {});
};

}  // namespace stage
