#pragma once
// Engine parts built as shared modules next to the app and loaded on first use, so the heavy
// libraries behind them (the video decoder's, the web view's) are read only when a feature is
// asked for. A module exports one C function, its entry, which hands back its implementation.
#include <filesystem>
#include <string>
#include <vector>

namespace stage {

// Where a module file is looked for, in order: the folder $STAGE_MODULES names, alone, when it is
// set; else the running executable's folder, then the folder the build put the modules in.
std::vector<std::filesystem::path> moduleCandidates(const std::string& file);

// The address of the module's entry function, or null with why set (the dynamic loader's own
// words). The first candidate that exists is opened; with none, the first is tried for the
// loader's message. A module loaded this way stays loaded to the end of the process.
void* loadModuleEntry(const std::string& file, const char* entry, std::string& why);

// The same, with the loader's handle in handle, for unloadModule once nothing the module made
// (objects, their code) is alive any more.
void* loadModuleEntry(const std::string& file, const char* entry, std::string& why, void*& handle);
// Unloads a module loadModuleEntry handed a handle for; its libraries go with it unless something
// else holds them.
void unloadModule(void* handle);

}  // namespace stage
