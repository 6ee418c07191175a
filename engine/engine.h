#pragma once
// Registers every engine component type under its scene-file name. Call once at start-up.
namespace stage {
void registerEngineTypes();
}
