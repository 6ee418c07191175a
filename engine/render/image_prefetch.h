#pragma once
// Pictures a scene names, decoded on worker threads while the scene is built, so that loading
// waits for the slowest picture rather than for all of them in turn. Only what decodes cleanly
// is handed over: anything else (unreadable, not an image, too large to hold) is left to the
// loader on the main thread, which reports it as before. Workers never log.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace stage {

class Texture;

namespace image_prefetch {

// The size pictures are drawn in (the window's, in pixels; 0: not known). A picture larger than
// it is decoded at the size it will be held in, as the drawing backend holds it when the whole
// picture is drawn to fit it; the pixels at full size are left to be made when asked.
void setDrawArea(int width, int height);
// Starts decoding the pictures of these asset paths that are not cached or read ahead yet, in
// order, on up to `workers` threads (0: as many as the process may run on, at most 3); none
// with fewer than 2. Called again before end(), it adds to what is under way.
void start(const std::vector<std::string>& paths, int workers = 0);
// The picture decoded for the path from this file, waiting for it if it is being decoded; null
// when it was not read ahead (or could not be), and the caller loads it itself.
std::shared_ptr<Texture> take(const std::string& path, const std::filesystem::path& file);
// Waits for the workers and drops what was not taken.
void end();

}  // namespace image_prefetch
}  // namespace stage
