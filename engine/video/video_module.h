#pragma once
// Between VideoDecoder and the decoders' modules, each loaded with the first video it takes:
// libstage_video_vpx.so (WebM files of VP8 or VP9, with libvpx alone) and libstage_video_ffmpeg.so
// (everything else the FFmpeg libraries read). A module opens the bytes and hands back a stream.
// Both sides are built together; the version number refuses a module of another build.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace stage {

inline constexpr int kVideoModuleVersion = 1;
inline constexpr const char* kVideoModuleFile = "libstage_video_ffmpeg.so";
inline constexpr const char* kVideoVpxModuleFile = "libstage_video_vpx.so";
inline constexpr const char* kVideoModuleEntry = "stage_video_module";

// One opened video, as VideoDecoder describes its calls.
class VideoStream {
 public:
  enum class Step { Frame, End, Failed };
  virtual ~VideoStream() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual double frameDuration() const = 0;
  // Frame: the pending frame and its time in pts; Failed: error says why.
  virtual Step decodeNext(double& pts, std::string& error) = 0;
  virtual void accept() = 0;
  virtual bool hasCurrent() const = 0;
  // Scales the current frame into RGBA rows of width * 4 bytes.
  virtual bool scale(std::uint8_t* rgba, int width, int height, std::string& error) = 0;
  virtual bool rewind(std::string& error) = 0;
  virtual std::size_t memoryBytes() const = 0;
};

struct VideoModule {
  int version = kVideoModuleVersion;
  // Non-empty bytes; null with error set when they hold no decodable video.
  std::unique_ptr<VideoStream> (*open)(std::vector<std::uint8_t> bytes, std::string& error) = nullptr;
};

using VideoModuleEntry = const VideoModule* (*)();

}  // namespace stage
