// The video decoder for WebM files of VP8 or VP9 with libvpx alone: the module
// libstage_video_vpx.so, a small fraction of what the FFmpeg libraries take in memory.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include "engine/video/video_module.h"
#include "engine/video/webm.h"

namespace stage {

namespace {

constexpr int kMaxSide = 4096;     // larger videos are refused before decoding

// One decoded picture, its planes copied out of the decoder's buffers.
struct Picture {
  int width = 0, height = 0;
  int xShift = 1, yShift = 1;  // chroma subsampling
  bool fullRange = false, bt709 = false;
  std::vector<std::uint8_t> y, u, v;

  int chromaWidth() const { return (width + (1 << xShift) - 1) >> xShift; }
  int chromaHeight() const { return (height + (1 << yShift) - 1) >> yShift; }
};

bool supported(const vpx_image_t& img) {
  switch (img.fmt) {
    case VPX_IMG_FMT_I420: case VPX_IMG_FMT_YV12: case VPX_IMG_FMT_I422: case VPX_IMG_FMT_I444:
    case VPX_IMG_FMT_I440: return img.d_w > 0 && img.d_h > 0 && img.x_chroma_shift <= 1 && img.y_chroma_shift <= 1;
    default: return false;
  }
}

void copyPlane(const std::uint8_t* from, int stride, int w, int h, std::vector<std::uint8_t>& to) {
  to.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (int row = 0; row < h; ++row)
    std::memcpy(to.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(w),
                from + static_cast<std::ptrdiff_t>(row) * stride, static_cast<std::size_t>(w));
}

// Where each target column or row samples a plane of n samples: two neighbours and the weight
// of the second (0..256), centres aligned.
struct Tap {
  int a = 0, b = 0, w = 0;
};
void taps(int targetSize, int n, std::vector<Tap>& out) {
  out.resize(static_cast<std::size_t>(targetSize));
  const double step = static_cast<double>(n) / targetSize;
  for (int i = 0; i < targetSize; ++i) {
    const double at = std::clamp((i + 0.5) * step - 0.5, 0.0, static_cast<double>(n - 1));
    const int a = static_cast<int>(at);
    out[static_cast<std::size_t>(i)] = {a, std::min(a + 1, n - 1), static_cast<int>(std::lround((at - a) * 256))};
  }
}

inline int sample(const std::uint8_t* plane, int stride, const Tap& x, const Tap& y) {
  const std::uint8_t* r0 = plane + static_cast<std::ptrdiff_t>(y.a) * stride;
  const std::uint8_t* r1 = plane + static_cast<std::ptrdiff_t>(y.b) * stride;
  const int top = r0[x.a] * (256 - x.w) + r0[x.b] * x.w;
  const int bottom = r1[x.a] * (256 - x.w) + r1[x.b] * x.w;
  return (top * (256 - y.w) + bottom * y.w + (1 << 15)) >> 16;
}

inline std::uint8_t clampByte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

class VpxStream final : public VideoStream {
 public:
  ~VpxStream() override { closeCodec(); }

  static std::unique_ptr<VideoStream> open(std::vector<std::uint8_t> bytes, std::string& error);

  int width() const override { return video_.width; }
  int height() const override { return video_.height; }
  double frameDuration() const override { return frameDuration_; }

  Step decodeNext(double& pts, std::string& error) override {
    pending_ = nullptr;
    while (next_ < video_.frames.size()) {
      const webm::Frame& f = video_.frames[next_++];
      const vpx_codec_err_t r = vpx_codec_decode(&codec_, bytes_.data() + f.offset, static_cast<unsigned>(f.size), nullptr, 0);
      if (r == VPX_CODEC_CORRUPT_FRAME) continue;  // skipped, as a damaged packet is
      if (r != VPX_CODEC_OK) {
        error = std::string("decoding failed (") + vpx_codec_error(&codec_) + ")";
        return Step::Failed;
      }
      vpx_codec_iter_t it = nullptr;
      vpx_image_t* img = vpx_codec_get_frame(&codec_, &it);
      if (!img) continue;  // a frame that is not shown
      if (!supported(*img)) {
        error = "cannot scale its pixel format";
        return Step::Failed;
      }
      pending_ = img;
      pts = f.pts;
      return Step::Frame;
    }
    return Step::End;
  }

  void accept() override {
    if (!pending_) return;
    const vpx_image_t& img = *pending_;
    Picture& p = current_;
    p.width = static_cast<int>(img.d_w);
    p.height = static_cast<int>(img.d_h);
    p.xShift = static_cast<int>(img.x_chroma_shift);
    p.yShift = static_cast<int>(img.y_chroma_shift);
    p.fullRange = img.range == VPX_CR_FULL_RANGE;
    p.bt709 = img.cs == VPX_CS_BT_709;
    copyPlane(img.planes[VPX_PLANE_Y], img.stride[VPX_PLANE_Y], p.width, p.height, p.y);
    copyPlane(img.planes[VPX_PLANE_U], img.stride[VPX_PLANE_U], p.chromaWidth(), p.chromaHeight(), p.u);
    copyPlane(img.planes[VPX_PLANE_V], img.stride[VPX_PLANE_V], p.chromaWidth(), p.chromaHeight(), p.v);
    pending_ = nullptr;
    hasCurrent_ = true;
  }

  bool hasCurrent() const override { return hasCurrent_; }

  bool scale(std::uint8_t* rgba, int targetWidth, int targetHeight, std::string&) override {
    if (!hasCurrent_ || targetWidth <= 0 || targetHeight <= 0) return false;
    const Picture& p = current_;
    const int cw = p.chromaWidth(), ch = p.chromaHeight();
    taps(targetWidth, p.width, lumaX_);
    taps(targetWidth, cw, chromaX_);
    std::vector<Tap> lumaY, chromaY;
    taps(targetHeight, p.height, lumaY);
    taps(targetHeight, ch, chromaY);
    // Y'CbCr to RGB, in 1/4096ths: studio swing unless the stream says full range.
    const double kr = p.bt709 ? 0.2126 : 0.299, kb = p.bt709 ? 0.0722 : 0.114, kg = 1 - kr - kb;
    const double ys = p.fullRange ? 1.0 : 255.0 / 219.0, cs = p.fullRange ? 1.0 : 255.0 / 224.0;
    const int yOff = p.fullRange ? 0 : 16;
    const int yMul = static_cast<int>(std::lround(ys * 4096));
    const int rv = static_cast<int>(std::lround(2 * (1 - kr) * cs * 4096));
    const int bu = static_cast<int>(std::lround(2 * (1 - kb) * cs * 4096));
    const int gu = static_cast<int>(std::lround(2 * kb * (1 - kb) / kg * cs * 4096));
    const int gv = static_cast<int>(std::lround(2 * kr * (1 - kr) / kg * cs * 4096));
    for (int ty = 0; ty < targetHeight; ++ty) {
      std::uint8_t* out = rgba + static_cast<std::size_t>(ty) * static_cast<std::size_t>(targetWidth) * 4;
      const Tap& ly = lumaY[static_cast<std::size_t>(ty)];
      const Tap& cy = chromaY[static_cast<std::size_t>(ty)];
      for (int tx = 0; tx < targetWidth; ++tx, out += 4) {
        const int yv = (sample(p.y.data(), p.width, lumaX_[static_cast<std::size_t>(tx)], ly) - yOff) * yMul;
        const int u = sample(p.u.data(), cw, chromaX_[static_cast<std::size_t>(tx)], cy) - 128;
        const int v = sample(p.v.data(), cw, chromaX_[static_cast<std::size_t>(tx)], cy) - 128;
        out[0] = clampByte((yv + rv * v + 2048) >> 12);
        out[1] = clampByte((yv - gu * u - gv * v + 2048) >> 12);
        out[2] = clampByte((yv + bu * u + 2048) >> 12);
        out[3] = 255;
      }
    }
    return true;
  }

  bool rewind(std::string& error) override {
    closeCodec();
    if (!openCodec(error)) return false;
    next_ = 0;
    pending_ = nullptr;
    return true;
  }

  std::size_t memoryBytes() const override {
    // The file, the copied picture, and the decoder's own frames (the shown one and its
    // references: about four pictures of 1.5 bytes a pixel).
    const std::size_t picture = current_.y.capacity() + current_.u.capacity() + current_.v.capacity();
    const std::size_t frame = static_cast<std::size_t>(video_.width) * static_cast<std::size_t>(video_.height) * 3 / 2;
    return bytes_.capacity() + video_.frames.capacity() * sizeof(webm::Frame) + picture + 4 * frame;
  }

 private:
  bool openCodec(std::string& error) {
    vpx_codec_dec_cfg_t cfg{};
    cfg.threads = 1;  // decoded on the frame loop: a small video needs no threads of its own
    cfg.w = static_cast<unsigned>(video_.width);
    cfg.h = static_cast<unsigned>(video_.height);
    if (vpx_codec_dec_init(&codec_, iface_, &cfg, 0) != VPX_CODEC_OK) {
      error = std::string("cannot open the decoder (") + vpx_codec_error(&codec_) + ")";
      return false;
    }
    codecOpen_ = true;
    return true;
  }
  void closeCodec() {
    if (codecOpen_) vpx_codec_destroy(&codec_);
    codecOpen_ = false;
  }

  std::vector<std::uint8_t> bytes_;
  webm::Video video_;
  vpx_codec_iface_t* iface_ = nullptr;
  vpx_codec_ctx_t codec_{};
  bool codecOpen_ = false;
  std::size_t next_ = 0;  // the frame decodeNext hands the decoder next
  vpx_image_t* pending_ = nullptr;  // the decoder's, valid until the next frame is decoded
  Picture current_;
  bool hasCurrent_ = false;
  double frameDuration_ = 1.0 / 25.0;
  std::vector<Tap> lumaX_, chromaX_;
};

std::unique_ptr<VideoStream> VpxStream::open(std::vector<std::uint8_t> bytes, std::string& error) {
  auto s = std::make_unique<VpxStream>();
  s->bytes_ = std::move(bytes);
  if (!webm::readVideo(s->bytes_.data(), s->bytes_.size(), s->video_, error)) return nullptr;
  if (!webm::isVpx(s->video_)) {
    error = "no VP8 or VP9 video";
    return nullptr;
  }
  if (s->video_.width > kMaxSide || s->video_.height > kMaxSide) {
    error = "video size " + std::to_string(s->video_.width) + "x" + std::to_string(s->video_.height) + " is out of range";
    return nullptr;
  }
  s->iface_ = s->video_.codec == "V_VP8" ? vpx_codec_vp8_dx() : vpx_codec_vp9_dx();
  if (s->video_.frameDuration > 0) s->frameDuration_ = std::clamp(s->video_.frameDuration, 1.0 / 240, 1.0);
  if (!s->openCodec(error)) return nullptr;
  // The first picture must come, in a format this stream scales; then back to the start.
  double pts = 0;
  switch (s->decodeNext(pts, error)) {
    case Step::Frame: return s->rewind(error) ? std::move(s) : nullptr;
    case Step::Failed: return nullptr;
    case Step::End: break;
  }
  error = "no picture in any frame";
  return nullptr;
}

}  // namespace
}  // namespace stage

extern "C" __attribute__((visibility("default"))) const stage::VideoModule* stage_video_module() {
  static const stage::VideoModule module{stage::kVideoModuleVersion, &stage::VpxStream::open};
  return &module;
}
