#include "engine/render/draw_list.h"

#include <algorithm>

namespace stage {

void DrawList::add(DrawItem item) {
  item.sequence = (item.sequence << 20) + (submitted_++ & 0xFFFFF);
  items_.push_back(std::move(item));
}

DrawItem& DrawList::addQuad(std::shared_ptr<Texture> texture, const Vec2 c[4], Vec2 uv0, Vec2 uv1, Color color) {
  DrawItem item;
  item.texture = std::move(texture);
  item.vertices = {{c[0], color, {uv0.x, uv0.y}},
                   {c[1], color, {uv1.x, uv0.y}},
                   {c[2], color, {uv1.x, uv1.y}},
                   {c[3], color, {uv0.x, uv1.y}}};
  item.indices = {0, 1, 2, 0, 2, 3};
  add(std::move(item));
  return items_.back();
}

void DrawList::sort() {
  std::stable_sort(items_.begin(), items_.end(), [](const DrawItem& a, const DrawItem& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    if (a.sortingOrder != b.sortingOrder) return a.sortingOrder < b.sortingOrder;
    if (a.queue != b.queue) return a.queue < b.queue;
    if (a.depth != b.depth) return a.depth > b.depth;
    return a.sequence < b.sequence;
  });
}

}  // namespace stage
