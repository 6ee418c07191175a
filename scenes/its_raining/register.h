#pragma once

namespace rhymes {

// Registers the It's Raining scene's components under their scene-file names.
void registerItsRainingTypes();

}  // namespace rhymes
