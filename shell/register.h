#pragma once
namespace rhymes {
// Registers the shell's components (navigation, music, the app's parental gate).
void registerShellTypes();
}  // namespace rhymes
