#pragma once

namespace rhymes {

// Registers the Jack and Jill scene's components under their scene-file names.
void registerJackAndJillTypes();

}  // namespace rhymes
