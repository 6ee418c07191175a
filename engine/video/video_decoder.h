#pragma once
// A video held in memory, decoded frame by frame (WebM files of VP8 or VP9 with libvpx, anything
// else with FFmpeg) and scaled into RGBA textures.
// Nothing here blocks on the network or a thread: the caller hands in the whole file's bytes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace stage {

class Texture;

class VideoDecoder {
 public:
  // Opens the bytes (any container and codec the FFmpeg libraries know) and finds the first
  // video stream; nullptr with error set when they do not open or hold no decodable video.
  static std::unique_ptr<VideoDecoder> open(std::vector<std::uint8_t> bytes, std::string name, std::string& error);
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  int width() const;
  int height() const;
  // Seconds one frame lasts (from the stream's frame rate; 1/25 when it does not say).
  double frameDuration() const { return frameDuration_; }
  const std::string& name() const { return name_; }

  // Decodes the next frame as the pending one; its time (seconds from the first frame) in pts.
  // False at the end of the stream (atEnd()) or on a decode error (error() says what).
  bool decodeNext(double& pts);
  // The pending frame becomes the current one (the one draw() scales).
  void accept();
  bool hasCurrent() const;
  // Scales the current frame into the texture's pixels, whatever its size, and touches it.
  // False when there is no current frame.
  bool draw(Texture& target);
  // Back to the start of the stream; false (error() set) when the input cannot seek.
  bool rewind();

  bool atEnd() const { return atEnd_; }
  const std::string& error() const { return error_; }
  // What the decoder holds: the file's bytes, its two frames and the scaler's buffers (about).
  std::size_t memoryBytes() const;

 private:
  VideoDecoder();
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string name_, error_;
  double frameDuration_ = 1.0 / 25.0;
  bool atEnd_ = false;
};

}  // namespace stage
