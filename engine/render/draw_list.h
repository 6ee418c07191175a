#pragma once
// What a frame draws: textured triangles in screen pixels, sorted before drawing.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/texture.h"

namespace stage {

// Screen pixels with the origin at the TOP-left (the drawing backend's space); uv 0..1.
struct Vertex {
  Vec2 position;
  Color color;
  Vec2 uv;
};

// Layers: the world first, then each canvas by its sort order, then the GUI pass.
constexpr int kLayerWorld = 0;
constexpr int kLayerCanvasBase = 1000;  // + canvas sort order (clamped to ±999)
constexpr int kLayerGui = 1000000;

struct DrawItem {
  std::shared_ptr<Texture> texture;  // nullptr: untextured (vertex colours only)
  std::vector<Vertex> vertices;
  std::vector<int> indices;  // triangles
  // Sort keys, compared in this order. Greater depth (farther from the camera) draws first.
  int layer = kLayerWorld;
  int sortingOrder = 0;
  int queue = 3000;  // material render queue
  float depth = 0;
  std::uint64_t sequence = 0;  // creation order of the drawing component, then submission order
  // Clip rectangle in screen pixels (top-left origin); w <= 0 means none.
  float clipX = 0, clipY = 0, clipW = 0, clipH = 0;
};

class DrawList {
 public:
  // Empties the list for the next frame; the last frame's order is kept for sort().
  void clear() {
    items_.clear();
    submitted_ = 0;
  }
  void add(DrawItem item);
  // A textured quad; corners in order top-left, top-right, bottom-right, bottom-left (screen,
  // top-left origin); uv rectangle (u0, v0) top-left to (u1, v1) bottom-right.
  DrawItem& addQuad(std::shared_ptr<Texture> texture, const Vec2 corners[4], Vec2 uv0, Vec2 uv1, Color color);
  // Stable sort by (layer, sortingOrder, queue, depth descending, sequence). Items whose keys
  // are those of the same item (by submission index) in the last sorted frame keep their
  // order; only the others are sorted and merged in, so a frame costs O(n + k log k) for
  // k changed items.
  void sort();
  // How many items the last sort() had to sort (the changed ones); for tests and benchmarks.
  std::size_t lastSorted() const { return lastSorted_; }
  const std::vector<DrawItem>& items() const { return items_; }
  std::vector<DrawItem>& items() { return items_; }

 private:
  struct Key {
    int layer, sortingOrder, queue;
    float depth;
    std::uint64_t sequence;
    bool operator==(const Key&) const = default;
  };
  std::vector<DrawItem> items_;
  std::uint64_t submitted_ = 0;
  // The last sorted frame: each item's key by submission index, and the sorted order.
  std::vector<Key> lastKeys_;
  std::vector<std::uint32_t> lastOrder_;
  std::size_t lastSorted_ = 0;
};

// Something that adds to a frame's draw list (sprites, particles, canvases, the GUI pass).
// Registered with the RenderSystem; owned by whoever registered it.
class DrawContributor {
 public:
  virtual ~DrawContributor() = default;
  // Screen is in pixels; called once per drawn frame, after lateUpdate and effects.
  virtual void collect(DrawList& list, Vec2 screenSize) = 0;
  // Items of the GUI pass, called after onGUI hooks ran.
  virtual void collectGui(DrawList& /*list*/, Vec2 /*screenSize*/) {}
};

}  // namespace stage
