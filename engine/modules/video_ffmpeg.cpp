// The video decoder with the FFmpeg libraries: the module libstage_video_ffmpeg.so, loaded with
// the first video.
#include <algorithm>
#include <cstring>

#include "engine/video/video_module.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace stage {

namespace {

constexpr int kIoBufferSize = 16 * 1024;
constexpr int kMaxSide = 4096;  // larger videos are refused before decoding

std::string averror(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

// The file's bytes as FFmpeg's input: reads and seeks within the buffer.
struct MemoryInput {
  std::vector<std::uint8_t> bytes;
  std::size_t pos = 0;

  static int read(void* opaque, std::uint8_t* buf, int size) {
    auto* m = static_cast<MemoryInput*>(opaque);
    const std::size_t left = m->bytes.size() - m->pos;
    if (left == 0) return AVERROR_EOF;
    const std::size_t n = std::min(left, static_cast<std::size_t>(std::max(size, 0)));
    std::memcpy(buf, m->bytes.data() + m->pos, n);
    m->pos += n;
    return static_cast<int>(n);
  }
  static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
    auto* m = static_cast<MemoryInput*>(opaque);
    const auto size = static_cast<std::int64_t>(m->bytes.size());
    if (whence & AVSEEK_SIZE) return size;
    std::int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
      case SEEK_SET: base = 0; break;
      case SEEK_CUR: base = static_cast<std::int64_t>(m->pos); break;
      case SEEK_END: base = size; break;
      default: return -1;
    }
    const std::int64_t to = base + offset;
    if (to < 0 || to > size) return -1;
    m->pos = static_cast<std::size_t>(to);
    return to;
  }
};

class FfmpegStream final : public VideoStream {
 public:
  ~FfmpegStream() override {
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&pending);
    av_frame_free(&current);
    avcodec_free_context(&codec);
    avformat_close_input(&format);  // the custom input stays ours
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
  }

  static std::unique_ptr<VideoStream> open(std::vector<std::uint8_t> bytes, std::string& error);

  int width() const override { return codec->width; }
  int height() const override { return codec->height; }
  double frameDuration() const override { return frameDuration_; }

  Step decodeNext(double& pts, std::string& error) override {
    av_frame_unref(pending);
    hasPending = false;
    while (true) {
      int r = avcodec_receive_frame(codec, pending);
      if (r == 0) {
        std::int64_t t = pending->best_effort_timestamp;
        if (t == AV_NOPTS_VALUE) t = pending->pts;
        if (t != AV_NOPTS_VALUE && firstPts == AV_NOPTS_VALUE) firstPts = t;
        pts = t == AV_NOPTS_VALUE ? 0 : static_cast<double>(t - firstPts) * timeBase;
        hasPending = true;
        return Step::Frame;
      }
      if (r == AVERROR_EOF) return Step::End;
      if (r != AVERROR(EAGAIN)) {
        error = "decoding failed (" + averror(r) + ")";
        return Step::Failed;
      }
      // The decoder wants input: the next packet of our stream, or the flush at the end.
      r = av_read_frame(format, packet);
      if (r < 0) {
        if (r != AVERROR_EOF) {
          error = "reading failed (" + averror(r) + ")";
          return Step::Failed;
        }
        if (draining) return Step::End;  // flushed already and nothing came
        draining = true;
        avcodec_send_packet(codec, nullptr);
        continue;
      }
      if (packet->stream_index != stream) {
        av_packet_unref(packet);
        continue;
      }
      r = avcodec_send_packet(codec, packet);
      av_packet_unref(packet);
      if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_INVALIDDATA) {
        error = "decoding failed (" + averror(r) + ")";
        return Step::Failed;
      }
    }
  }

  void accept() override {
    if (!hasPending) return;
    av_frame_unref(current);
    av_frame_move_ref(current, pending);
    hasPending = false;
    hasCurrent_ = true;
  }

  bool hasCurrent() const override { return hasCurrent_; }

  bool scale(std::uint8_t* rgba, int targetWidth, int targetHeight, std::string& error) override {
    if (!hasCurrent_ || targetWidth <= 0 || targetHeight <= 0) return false;
    AVFrame* f = current;
    scaler = sws_getCachedContext(scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format), targetWidth,
                                  targetHeight, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler) {
      error = "cannot scale its pixel format";
      return false;
    }
    std::uint8_t* dst[4] = {rgba, nullptr, nullptr, nullptr};
    int lines[4] = {targetWidth * 4, 0, 0, 0};
    sws_scale(scaler, f->data, f->linesize, 0, f->height, dst, lines);
    return true;
  }

  bool rewind(std::string& error) override {
    if (int r = av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD); r < 0) {
      // Some inputs only seek by bytes.
      if (avformat_seek_file(format, -1, INT64_MIN, 0, 0, AVSEEK_FLAG_BYTE) < 0) {
        error = "cannot go back to the start (" + averror(r) + ")";
        return false;
      }
    }
    avcodec_flush_buffers(codec);
    av_frame_unref(pending);
    hasPending = false;
    draining = false;
    return true;
  }

  std::size_t memoryBytes() const override {
    std::size_t n = input.bytes.capacity() + kIoBufferSize;
    for (const AVFrame* f : {pending, current})
      for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i)
        if (f && f->buf[i]) n += f->buf[i]->size;
    return n;
  }

 private:
  MemoryInput input;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVFrame* pending = nullptr;
  AVFrame* current = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;
  int stream = -1;
  double timeBase = 0;
  double frameDuration_ = 1.0 / 25.0;
  std::int64_t firstPts = AV_NOPTS_VALUE;
  bool draining = false;
  bool hasPending = false, hasCurrent_ = false;
};

std::unique_ptr<VideoStream> FfmpegStream::open(std::vector<std::uint8_t> bytes, std::string& error) {
  auto d = std::make_unique<FfmpegStream>();
  FfmpegStream& m = *d;
  m.input.bytes = std::move(bytes);
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferSize));
  if (!buffer) {
    error = "out of memory";
    return nullptr;
  }
  m.io = avio_alloc_context(buffer, kIoBufferSize, 0, &m.input, &MemoryInput::read, nullptr, &MemoryInput::seek);
  if (!m.io) {
    av_free(buffer);
    error = "out of memory";
    return nullptr;
  }
  m.format = avformat_alloc_context();
  if (!m.format) {
    error = "out of memory";
    return nullptr;
  }
  m.format->pb = m.io;
  m.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  if (int r = avformat_open_input(&m.format, nullptr, nullptr, nullptr); r < 0) {
    error = "not a video file (" + averror(r) + ")";
    return nullptr;  // avformat_open_input freed the context
  }
  if (int r = avformat_find_stream_info(m.format, nullptr); r < 0) {
    error = "no stream information (" + averror(r) + ")";
    return nullptr;
  }
  const AVCodec* codec = nullptr;
  m.stream = av_find_best_stream(m.format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (m.stream < 0 || !codec) {
    error = m.stream == AVERROR_DECODER_NOT_FOUND ? "no decoder for its video" : "no video stream";
    return nullptr;
  }
  AVStream* s = m.format->streams[m.stream];
  if (s->codecpar->width <= 0 || s->codecpar->height <= 0 || s->codecpar->width > kMaxSide ||
      s->codecpar->height > kMaxSide) {
    error = "video size " + std::to_string(s->codecpar->width) + "x" + std::to_string(s->codecpar->height) +
            " is out of range";
    return nullptr;
  }
  m.codec = avcodec_alloc_context3(codec);
  if (!m.codec || avcodec_parameters_to_context(m.codec, s->codecpar) < 0) {
    error = "cannot set up the decoder";
    return nullptr;
  }
  m.codec->thread_count = 1;  // decoded on the frame loop; no threads of FFmpeg's own
  if (int r = avcodec_open2(m.codec, codec, nullptr); r < 0) {
    error = "cannot open the decoder (" + averror(r) + ")";
    return nullptr;
  }
  m.timeBase = av_q2d(s->time_base);
  const AVRational rate = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
  if (rate.num > 0 && rate.den > 0) m.frameDuration_ = std::clamp(av_q2d(av_inv_q(rate)), 1.0 / 240, 1.0);
  m.pending = av_frame_alloc();
  m.current = av_frame_alloc();
  m.packet = av_packet_alloc();
  if (!m.pending || !m.current || !m.packet) {
    error = "out of memory";
    return nullptr;
  }
  return d;
}

}  // namespace
}  // namespace stage

extern "C" __attribute__((visibility("default"))) const stage::VideoModule* stage_video_module() {
  static const stage::VideoModule module{stage::kVideoModuleVersion, &stage::FfmpegStream::open};
  return &module;
}
