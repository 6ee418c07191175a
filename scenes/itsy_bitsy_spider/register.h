#pragma once

namespace rhymes {

// Registers the Itsy Bitsy Spider scene's components under their scene-file names.
void registerItsyBitsySpiderTypes();

}  // namespace rhymes
