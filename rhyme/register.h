#pragma once
namespace rhymes {
// Registers the rhyme playback components under their scene-file names.
void registerRhymeTypes();
}  // namespace rhymes
