#pragma once

namespace rhymes {

// Registers the Baa Baa Black Sheep scene's components.
void registerBaaBaaBlackSheepTypes();

}  // namespace rhymes
