#pragma once
// Every component type the app registers, once per process.
#include "demo/demo.h"
#include "engine/engine.h"
#include "plugin/register.h"
#include "rhyme/register.h"
#include "scenes/register.h"
#include "shell/register.h"

namespace fuzz {

inline void registerAllTypes() {
  static const bool done = [] {
    stage::registerEngineTypes();
    rhymes::registerDemoTypes();
    rhymes::registerRhymeTypes();
    rhymes::registerShellTypes();
    rhymes::registerPluginTypes();
    rhymes::registerSceneTypes();
    return true;
  }();
  (void)done;
}

}  // namespace fuzz
