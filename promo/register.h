#pragma once
namespace rhymes {
// Registers the house-promotion components (the catalogue, the icon corner with its
// interstitial, the banner) under their scene-file names.
void registerPromoTypes();
}  // namespace rhymes
