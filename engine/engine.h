#pragma once
// Start-up of the engine's own parts.
namespace stage {

class World;

// Registers every engine component type under its scene-file name. Call once at start-up.
void registerEngineTypes();
// Adds the audio and UI systems to a world (simulated audio when headless).
void installEngineSystems(World& world, bool headless);

}  // namespace stage
