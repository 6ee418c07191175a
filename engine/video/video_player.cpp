#include "engine/video/video_player.h"

#include <algorithm>

#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/net/web_request.h"
#include "engine/render/texture.h"
#include "engine/video/video_decoder.h"

namespace stage {

namespace {
// After a long frame the video catches up by at most this many frames, then goes on from there.
constexpr int kMaxFramesPerUpdate = 8;
}  // namespace

void VideoPlayer::describe(Describe<VideoPlayer>& d) {
  d.field("url", &VideoPlayer::url)
      .field("isLooping", &VideoPlayer::isLooping)
      .field("playOnAwake", &VideoPlayer::playOnAwake)
      .op("Prepare", &VideoPlayer::prepare)
      .op("Play", &VideoPlayer::play)
      .op("Pause", &VideoPlayer::pause)
      .op("Stop", &VideoPlayer::stop)
      .state([](const VideoPlayer& p, nlohmann::json& j) {
        static const char* names[] = {"Idle", "Fetching", "Prepared", "Failed"};
        j["state"] = names[static_cast<int>(p.state_)];
        j["playing"] = p.isPlaying();
        j["framesShown"] = p.framesShown_;
        j["loops"] = p.loops_;
        if (!p.error_.empty()) j["error"] = p.error_;
      });
}

VideoPlayer::VideoPlayer() = default;
VideoPlayer::~VideoPlayer() = default;

int VideoPlayer::width() const { return decoder_ ? decoder_->width() : 0; }
int VideoPlayer::height() const { return decoder_ ? decoder_->height() : 0; }
std::size_t VideoPlayer::memoryBytes() const { return decoder_ ? decoder_->memoryBytes() : 0; }

void VideoPlayer::awake() {
  if (playOnAwake) play();
}

void VideoPlayer::onDestroy() {
  if (request_) request_->abort();
  request_.reset();
  decoder_.reset();
}

void VideoPlayer::prepare() {
  if ((state_ == State::Fetching || state_ == State::Prepared) && preparedUrl_ == url) return;
  if (request_) request_->abort();
  request_.reset();
  decoder_.reset();
  error_.clear();
  pending_ = false;
  playTime_ = lastPts_ = 0;
  framesShown_ = 0;
  loops_ = 0;
  drawnTarget_ = nullptr;
  preparedUrl_ = url;
  if (url.empty()) {
    fail("no source address");
    return;
  }
  state_ = State::Fetching;
  request_ = WebRequest::get(url);  // a file:// address is read at once
}

void VideoPlayer::play() {
  playing_ = true;
  if (state_ == State::Idle) prepare();
}

void VideoPlayer::pause() { playing_ = false; }

void VideoPlayer::stop() {
  playing_ = false;
  if (!decoder_ || state_ != State::Prepared) return;
  if (!decoder_->rewind()) {
    fail(decoder_->error());
    return;
  }
  pending_ = false;
  playTime_ = lastPts_ = 0;
  double pts = 0;
  if (decoder_->decodeNext(pts)) {
    decoder_->accept();
    ++frameId_;
  }
}

void VideoPlayer::fail(const std::string& why) {
  state_ = State::Failed;
  error_ = why;
  playing_ = false;
  decoder_.reset();
  request_.reset();
  logWarning("VideoPlayer on '" + object().path() + "': cannot play '" + preparedUrl_ + "': " + why);
}

void VideoPlayer::update() {
  if (state_ == State::Fetching && request_ && request_->isDone()) {
    std::shared_ptr<WebRequest> r = std::move(request_);
    if (!r->succeeded()) {
      fail(r->error());
      return;
    }
    std::vector<std::uint8_t> bytes = r->data();
    r.reset();
    std::string why;
    decoder_ = VideoDecoder::open(std::move(bytes), preparedUrl_, why);
    if (!decoder_) {
      fail(why);
      return;
    }
    double pts = 0;
    if (!decoder_->decodeNext(pts)) {
      fail(decoder_->error().empty() ? "the video has no frames" : decoder_->error());
      return;
    }
    decoder_->accept();
    lastPts_ = 0;
    framesShown_ = 1;
    ++frameId_;
    state_ = State::Prepared;
    present();
    return;  // the first frame shows for this whole frame
  }
  if (state_ != State::Prepared) return;
  advance(stage::time().deltaTime);
  if (state_ == State::Prepared) present();
}

void VideoPlayer::advance(double dt) {
  if (!playing_) return;
  playTime_ += dt;
  for (int steps = 0; steps < kMaxFramesPerUpdate;) {
    if (!pending_) {
      double pts = 0;
      if (!decoder_->decodeNext(pts)) {
        if (!decoder_->error().empty()) return fail(decoder_->error());
        if (!isLooping) {
          playing_ = false;
          return;
        }
        const double length = lastPts_ + decoder_->frameDuration();
        if (!decoder_->rewind()) return fail(decoder_->error());
        ++loops_;
        playTime_ = std::max(0.0, playTime_ - length);
        if (!decoder_->decodeNext(pts))
          return fail(decoder_->error().empty() ? "no frames after going back to the start" : decoder_->error());
      }
      pending_ = true;
      pendingPts_ = pts;
    }
    if (pendingPts_ > playTime_) return;
    decoder_->accept();
    pending_ = false;
    lastPts_ = pendingPts_;
    ++framesShown_;
    ++frameId_;
    ++steps;
  }
  playTime_ = lastPts_;  // far behind: go on from the frame shown
}

void VideoPlayer::present() {
  if (!targetTexture || !decoder_) return;
  if (drawnId_ == frameId_ && drawnTarget_ == targetTexture.get()) return;
  if (!decoder_->draw(*targetTexture)) return;
  drawnId_ = frameId_;
  drawnTarget_ = targetTexture.get();
}

void registerVideoTypes() { Registry::global().add<VideoPlayer>("VideoPlayer"); }

}  // namespace stage
