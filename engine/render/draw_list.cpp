#include "engine/render/draw_list.h"

#include <algorithm>
#include <cmath>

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
  const std::size_t n = items_.size();
  std::vector<Key> keys(n);
  for (std::size_t i = 0; i < n; ++i) {
    const DrawItem& d = items_[i];
    // NaN has no place in an order: it sorts as depth 0.
    keys[i] = {d.layer, d.sortingOrder, d.queue, std::isnan(d.depth) ? 0.0f : d.depth, d.sequence};
  }
  // Ties keep submission order, so the result is that of a stable sort.
  auto before = [&keys](std::uint32_t a, std::uint32_t b) {
    const Key &x = keys[a], &y = keys[b];
    if (x.layer != y.layer) return x.layer < y.layer;
    if (x.sortingOrder != y.sortingOrder) return x.sortingOrder < y.sortingOrder;
    if (x.queue != y.queue) return x.queue < y.queue;
    if (x.depth != y.depth) return x.depth > y.depth;
    if (x.sequence != y.sequence) return x.sequence < y.sequence;
    return a < b;
  };
  // Unchanged items, in the last frame's order (already sorted among themselves) ...
  std::vector<std::uint32_t> kept, changed;
  kept.reserve(n);
  std::vector<char> isKept(n, 0);
  for (std::size_t i = 0; i < n && i < lastKeys_.size(); ++i) isKept[i] = keys[i] == lastKeys_[i];
  for (std::uint32_t i : lastOrder_)
    if (i < n && isKept[i]) kept.push_back(i);
  // ... and the others, sorted, then merged in.
  for (std::uint32_t i = 0; i < n; ++i)
    if (!isKept[i]) changed.push_back(i);
  std::sort(changed.begin(), changed.end(), before);
  std::vector<std::uint32_t> order(n);
  std::merge(kept.begin(), kept.end(), changed.begin(), changed.end(), order.begin(), before);
  lastSorted_ = changed.size();

  std::vector<DrawItem> sorted;
  sorted.reserve(n);
  for (std::uint32_t i : order) sorted.push_back(std::move(items_[i]));
  items_ = std::move(sorted);
  lastKeys_ = std::move(keys);
  lastOrder_ = std::move(order);
}

}  // namespace stage
