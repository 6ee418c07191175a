#include "engine/engine.h"

#include "engine/render/camera.h"

namespace stage {

void registerEngineTypes() { registerRenderTypes(); }

}  // namespace stage
