#include "engine/engine.h"

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/core/world.h"
#include "engine/net/web_request.h"
#include "engine/physics/physics_system.h"
#include "engine/render/camera.h"
#include "engine/render/particles.h"
#include "engine/ui/ui_system.h"
#include "engine/video/video_player.h"

namespace stage {

void registerEngineTypes() {
  registerRenderTypes();
  registerAudioTypes();
  registerUiTypes();
  registerPhysicsTypes();
  registerAnimTypes();
  registerEffectTypes();
  registerVideoTypes();
}

void installEngineSystems(World& world, const AudioOutputFactory& audioOutput) {
  installAudio(world, audioOutput);
  installNet(world);
}

}  // namespace stage
