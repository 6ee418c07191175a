#pragma once
// The SDL audio output: SDL's audio thread pulls 44100 Hz stereo float frames from a mixer.
#include <memory>
#include <string>

#include "engine/audio/audio_system.h"

namespace stage {

// Opens the default output device and starts pulling from the mixer (shared, so it outlives
// the device). nullptr with error set when SDL audio cannot start or no device opens.
std::unique_ptr<AudioOutput> openSdlAudioOutput(std::shared_ptr<Mixer> mixer, std::string& error);

}  // namespace stage
