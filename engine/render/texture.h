#pragma once
// Pixels on the CPU (RGBA8), and sprites: rectangles of a texture placed in the world.
#include <cstdint>
#include <filesystem>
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

  int width() const { return width_; }
  int height() const { return height_; }
  const std::string& name() const { return name_; }
  // RGBA8, rows top to bottom; call touch() after changing them.
  std::vector<std::uint8_t>& pixels() { return pixels_; }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }
  void touch() { ++revision_; }
  std::uint64_t revision() const { return revision_; }
  Color pixel(int x, int y) const;
  void fill(Color c);

  // Decodes PNG or JPEG bytes; nullptr with error set when they are not an image, or when
  // the header gives a size beyond maxImageSide() (checked before decoding).
  static std::shared_ptr<Texture> decode(const std::uint8_t* data, std::size_t size, std::string name,
                                         std::string& error);
  static std::shared_ptr<Texture> load(const std::filesystem::path& file, std::string& error);
  // Writes the pixels as a PNG; false with error set on failure.
  bool savePng(const std::filesystem::path& file, std::string& error) const;

  // Cache slot for the drawing backend (its own texture object for these pixels).
  mutable std::shared_ptr<void> backendHandle;
  mutable const void* backendOwner = nullptr;
  mutable std::uint64_t backendRevision = 0;

 private:
  int width_, height_;
  std::string name_;
  std::vector<std::uint8_t> pixels_;
  std::uint64_t revision_ = 1;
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
