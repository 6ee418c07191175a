// Video files: any bytes through the WebM reader (every frame it finds lies inside the file) and,
// for what it takes as VP8 or VP9, the decoder: every frame decoded and drawn into a texture.
#include <cstdlib>

#include "engine/render/texture.h"
#include "engine/video/video_decoder.h"
#include "engine/video/webm.h"
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::quiet();
  stage::webm::Video video;
  std::string error;
  if (!stage::webm::readVideo(data, size, video, error) || !stage::webm::isVpx(video)) return 0;
  for (const stage::webm::Frame& f : video.frames)
    if (f.size == 0 || f.offset > size || f.size > size - f.offset) std::abort();
  auto decoder = stage::VideoDecoder::open(std::vector<std::uint8_t>(data, data + size), "fuzz", error);
  if (!decoder) return 0;
  stage::Texture target(33, 17);
  double pts = 0;
  for (int i = 0; i < 300 && decoder->decodeNext(pts); ++i) {
    decoder->accept();
    decoder->draw(target);
  }
  return 0;
}
