// Exits 0 when the PNG has real content: many distinct colours, not one flat fill.
#include <cstdio>
#include <set>

#include "engine/render/texture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: png_not_blank FILE\n");
    return 2;
  }
  std::string error;
  auto tex = stage::Texture::load(argv[1], error);
  if (!tex) {
    std::fprintf(stderr, "cannot read %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::set<unsigned> colours;
  const auto& px = tex->pixels();
  for (std::size_t i = 0; i + 3 < px.size(); i += 4 * 7)
    colours.insert(unsigned(px[i]) << 16 | unsigned(px[i + 1]) << 8 | unsigned(px[i + 2]));
  std::printf("%s: %dx%d, %zu distinct colours sampled\n", argv[1], tex->width(), tex->height(), colours.size());
  return colours.size() >= 50 ? 0 : 1;
}
