#pragma once
// Scene dumps: the world's objects and components as JSON, for automation and tests.
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace stage {
class World;
}

namespace rhymes {

// {"scene": {"name", "index"}, "time": {"time", "frameCount"}, "screen": [w, h],
//  "openedUrls": [...], "objects": [...]}. Objects come depth-first from each root (inactive
// ones included, those being destroyed left out), each with path, name, tag, activeSelf,
// activeInHierarchy, persistent, position (world), scale (lossy), rotation (world, degrees)
// and components: type (registered name), enabled, fields (designer fields) and, for types
// that describe it, state (engine state).
nlohmann::json dumpWorld(const stage::World& world);

// Writes dumpWorld with 2-space indentation (folders created); false with error set on failure.
bool writeDump(const stage::World& world, const std::filesystem::path& file, std::string& error);

}  // namespace rhymes
