#pragma once
namespace rhymes {
// Registers the shell's components (navigation, music, loading, decorations).
void registerShellTypes();
}  // namespace rhymes
