#pragma once
namespace rhymes {
// Registers the plug-in's components (the root, its resources, localised texts, the parental
// gates and the bonus rhyme's thumbnail) under their scene-file names.
void registerPluginTypes();
}  // namespace rhymes
