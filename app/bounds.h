#pragma once
namespace rhymes {
// Lets scripts find objects on screen: UI rectangles, colliders, sprites.
void registerScreenBounds();
}  // namespace rhymes
