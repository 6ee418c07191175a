#pragma once
// The frames of a WebM (Matroska) file's first video track, found without decoding them: what a
// VP8 or VP9 decoder needs. Plain files only: laced or encoded (compressed, encrypted) blocks are
// left to a fuller reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace stage::webm {

struct Frame {
  std::size_t offset = 0, size = 0;  // of the frame's bytes in the file
  double pts = 0;                    // seconds from the first frame
};

struct Video {
  std::string codec;  // the track's codec id: "V_VP8", "V_VP9", ...
  int width = 0, height = 0;
  double frameDuration = 0;   // seconds; 0 when the file does not say
  std::vector<Frame> frames;  // in file order
};

// The first video track and its frames; false with error set when the bytes are no WebM or
// Matroska file, hold no video track or no frame of it, or hold blocks this reader leaves alone.
bool readVideo(const std::uint8_t* data, std::size_t size, Video& out, std::string& error);

// Whether VP8 and VP9 decoders take the track as it is.
inline bool isVpx(const Video& v) { return v.codec == "V_VP8" || v.codec == "V_VP9"; }

}  // namespace stage::webm
