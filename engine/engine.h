#pragma once
// Start-up of the engine's own parts.
#include "engine/audio/audio_system.h"

namespace stage {

class World;

// Registers every engine component type under its scene-file name. Call once at start-up.
void registerEngineTypes();
// Adds the engine's systems to a world: audio through the given output (none: simulated, as
// headless runs use; a windowed run passes createDeviceAudioOutput).
void installEngineSystems(World& world, const AudioOutputFactory& audioOutput = nullptr);

}  // namespace stage
