#pragma once
namespace TorvaPlugin::MoreApps {
// Registers the more-apps components (the video panel, the linked buttons) under their
// scene-file names.
void registerMoreAppsTypes();
}  // namespace TorvaPlugin::MoreApps
