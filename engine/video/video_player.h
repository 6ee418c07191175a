#pragma once
// A video player component: fetches its source (http, https or file:// through the engine's
// requests), decodes it on the frame loop into a target texture at the video's own pace, and
// loops it. Videos play without sound.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/component.h"

namespace stage {

class Texture;
class VideoDecoder;
class WebRequest;

class VideoPlayer : public Component {
 public:
  static void describe(Describe<VideoPlayer>& d);
  VideoPlayer();
  ~VideoPlayer() override;

  enum class State { Idle, Fetching, Prepared, Failed };

  std::string url;          // the source address
  bool isLooping = true;    // from the start again at the end
  bool playOnAwake = false; // prepare and play at creation
  std::shared_ptr<Texture> targetTexture;  // where frames go (any size: frames are scaled to it)

  // Fetches and opens url; isPrepared() once the first frame is decoded. Preparing again with
  // the same url while fetching or prepared changes nothing.
  void prepare();
  bool isPrepared() const { return state_ == State::Prepared; }
  // Plays once prepared (preparing first when idle); playing again changes nothing.
  void play();
  void pause();
  // Back to the first frame, not playing.
  void stop();
  bool isPlaying() const { return playing_ && isPrepared(); }
  State state() const { return state_; }
  // Why the video cannot play (fetch, open or decode); empty otherwise.
  const std::string& error() const { return error_; }
  bool failed() const { return state_ == State::Failed; }

  // Frames shown since the video was prepared (loops included), and the loops completed.
  std::int64_t framesShown() const { return framesShown_; }
  int loopsCompleted() const { return loops_; }
  // Seconds into the current loop.
  double time() const { return playTime_; }
  int width() const;
  int height() const;
  // Bytes the decoder holds (the file, its frames), not counting the target texture.
  std::size_t memoryBytes() const;

  void awake() override;
  void update() override;
  void onDestroy() override;

 private:
  void fail(const std::string& why);
  void advance(double dt);
  void present();

  State state_ = State::Idle;
  std::string error_, preparedUrl_;
  std::shared_ptr<WebRequest> request_;
  std::unique_ptr<VideoDecoder> decoder_;
  bool playing_ = false;
  bool pending_ = false;  // the decoder holds a decoded frame not yet due
  double pendingPts_ = 0;
  double playTime_ = 0;
  double lastPts_ = 0;
  std::int64_t framesShown_ = 0;
  std::uint64_t frameId_ = 0, drawnId_ = 0;
  const Texture* drawnTarget_ = nullptr;
  int loops_ = 0;
};

// Registers VideoPlayer. Called by registerEngineTypes().
void registerVideoTypes();

}  // namespace stage
