#include "engine/video/video_decoder.h"

#include <mutex>

#include "engine/core/log.h"
#include "engine/platform/module.h"
#include "engine/render/texture.h"
#include "engine/video/video_module.h"
#include "engine/video/webm.h"

namespace stage {

namespace {

// A decoder's module, loaded with the first video it opens and unloaded when the last of its
// decoders goes, so its libraries (the FFmpeg ones some 20 MB resident) leave with the screen
// that showed a video. A failure to load is logged once and not tried again.
struct DecoderModule {
  explicit DecoderModule(const char* f) : file(f) {}
  const char* file;
  std::mutex mutex;
  void* handle = nullptr;
  const VideoModule* module = nullptr;
  int users = 0;
  std::string why;  // set once loading failed
};

DecoderModule& vpxModule() {
  static DecoderModule loaded(kVideoVpxModuleFile);
  return loaded;
}
DecoderModule& ffmpegModule() {
  static DecoderModule loaded(kVideoModuleFile);
  return loaded;
}

// The module for one more decoder, or null with why set.
const VideoModule* acquireDecoder(DecoderModule& d, std::string& why) {
  std::lock_guard lock(d.mutex);
  if (!d.why.empty()) {
    why = d.why;
    return nullptr;
  }
  if (!d.module) {
    std::string loaderWhy;
    void* handle = nullptr;
    const VideoModule* module = nullptr;
    if (auto entry = reinterpret_cast<VideoModuleEntry>(loadModuleEntry(d.file, kVideoModuleEntry, loaderWhy, handle))) {
      module = entry();
      if (!module || module->version != kVideoModuleVersion) {
        module = nullptr;
        loaderWhy = std::string(d.file) + " is of another build";
        unloadModule(handle);
      }
    }
    if (!module) {
      logWarning("Video: cannot load the decoder's module: " + loaderWhy);
      d.why = why = "no video decoder (its module cannot load)";
      return nullptr;
    }
    d.handle = handle;
    d.module = module;
  }
  ++d.users;
  return d.module;
}

// One decoder less; the last one unloads the module (nothing of it may be alive by then).
void releaseDecoder(DecoderModule& d) {
  std::lock_guard lock(d.mutex);
  if (d.users == 0 || --d.users > 0) return;
  unloadModule(d.handle);
  d.handle = nullptr;
  d.module = nullptr;
}

// A stream of the module, or null with error set (and the module let go again).
std::unique_ptr<VideoStream> openWith(DecoderModule& d, std::vector<std::uint8_t> bytes, std::string& error) {
  const VideoModule* module = acquireDecoder(d, error);
  if (!module) return nullptr;
  std::unique_ptr<VideoStream> stream = module->open(std::move(bytes), error);
  if (!stream) releaseDecoder(d);
  return stream;
}

}  // namespace

struct VideoDecoder::Impl {
  std::unique_ptr<VideoStream> stream;
  DecoderModule* module = nullptr;
};

VideoDecoder::VideoDecoder() : impl_(std::make_unique<Impl>()) {}

VideoDecoder::~VideoDecoder() {
  DecoderModule* module = impl_->module;
  impl_.reset();  // the stream's code lives in the module
  if (module) releaseDecoder(*module);
}

std::unique_ptr<VideoDecoder> VideoDecoder::open(std::vector<std::uint8_t> bytes, std::string name, std::string& error) {
  if (bytes.empty()) {
    error = "the file is empty";
    return nullptr;
  }
  // WebM files of VP8 or VP9 go to the small decoder; anything else, or what it refuses, to FFmpeg.
  DecoderModule* used = nullptr;
  std::unique_ptr<VideoStream> stream;
  webm::Video probe;
  std::string probeWhy;
  if (webm::readVideo(bytes.data(), bytes.size(), probe, probeWhy) && webm::isVpx(probe)) {
    stream = openWith(vpxModule(), bytes, error);
    used = &vpxModule();
  }
  if (!stream) {
    stream = openWith(ffmpegModule(), std::move(bytes), error);
    used = &ffmpegModule();
  }
  if (!stream) return nullptr;
  std::unique_ptr<VideoDecoder> d(new VideoDecoder());
  d->name_ = std::move(name);
  d->frameDuration_ = stream->frameDuration();
  d->impl_->stream = std::move(stream);
  d->impl_->module = used;
  return d;
}

int VideoDecoder::width() const { return impl_->stream->width(); }
int VideoDecoder::height() const { return impl_->stream->height(); }

bool VideoDecoder::decodeNext(double& pts) {
  if (atEnd_ || !error_.empty()) return false;
  switch (impl_->stream->decodeNext(pts, error_)) {
    case VideoStream::Step::Frame: return true;
    case VideoStream::Step::End: atEnd_ = true; return false;
    case VideoStream::Step::Failed: break;
  }
  if (error_.empty()) error_ = "decoding failed";
  return false;
}

void VideoDecoder::accept() { impl_->stream->accept(); }

bool VideoDecoder::hasCurrent() const { return impl_->stream->hasCurrent(); }

bool VideoDecoder::draw(Texture& target) {
  if (!impl_->stream->scale(target.pixels().data(), target.width(), target.height(), error_)) return false;
  target.touch();
  return true;
}

bool VideoDecoder::rewind() {
  if (!error_.empty()) return false;
  if (!impl_->stream->rewind(error_)) return false;
  atEnd_ = false;
  return true;
}

std::size_t VideoDecoder::memoryBytes() const { return impl_->stream->memoryBytes(); }

}  // namespace stage
