#include "engine/video/video_decoder.h"

#include "engine/core/log.h"
#include "engine/platform/module.h"
#include "engine/render/texture.h"
#include "engine/video/video_module.h"

namespace stage {

namespace {

// The decoder's module, loaded with the first video; a failure is logged once.
struct LoadedDecoder {
  const VideoModule* module = nullptr;
  std::string why;
};

LoadedDecoder loadDecoder() {
  LoadedDecoder loaded;
  std::string why;
  if (auto entry = reinterpret_cast<VideoModuleEntry>(loadModuleEntry(kVideoModuleFile, kVideoModuleEntry, why))) {
    loaded.module = entry();
    if (!loaded.module || loaded.module->version != kVideoModuleVersion) {
      loaded.module = nullptr;
      why = std::string(kVideoModuleFile) + " is of another build";
    }
  }
  if (!loaded.module) {
    logWarning("Video: cannot load the decoder's module: " + why);
    loaded.why = "no video decoder (its module cannot load)";
  }
  return loaded;
}

const LoadedDecoder& decoder() {
  static const LoadedDecoder loaded = loadDecoder();
  return loaded;
}

}  // namespace

struct VideoDecoder::Impl {
  std::unique_ptr<VideoStream> stream;
};

VideoDecoder::VideoDecoder() : impl_(std::make_unique<Impl>()) {}
VideoDecoder::~VideoDecoder() = default;

std::unique_ptr<VideoDecoder> VideoDecoder::open(std::vector<std::uint8_t> bytes, std::string name, std::string& error) {
  if (bytes.empty()) {
    error = "the file is empty";
    return nullptr;
  }
  const LoadedDecoder& loaded = decoder();
  if (!loaded.module) {
    error = loaded.why;
    return nullptr;
  }
  std::unique_ptr<VideoStream> stream = loaded.module->open(std::move(bytes), error);
  if (!stream) return nullptr;
  std::unique_ptr<VideoDecoder> d(new VideoDecoder());
  d->name_ = std::move(name);
  d->frameDuration_ = stream->frameDuration();
  d->impl_->stream = std::move(stream);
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
