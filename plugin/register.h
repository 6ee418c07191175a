#pragma once
namespace rhymes {
// Registers the plug-in's components (its parental gates) under their scene-file names.
void registerPluginTypes();
}  // namespace rhymes
