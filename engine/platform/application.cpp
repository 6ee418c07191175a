#include "engine/platform/application.h"

#include "engine/core/log.h"

namespace stage {
namespace {
bool quitFlag = false;
}

void requestQuit() {
  if (!quitFlag) logInfo("Quit requested");
  quitFlag = true;
}
bool quitRequested() { return quitFlag; }
void clearQuitRequest() { quitFlag = false; }

}  // namespace stage
