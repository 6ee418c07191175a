#pragma once

namespace rhymes {

// Registers the Humpty Dumpty scene's components under their scene-file names.
void registerHumptyDumptyTypes();

}  // namespace rhymes
