#include "scenes/its_raining/IR_Window_Script.h"

#include "engine/core/describe.h"
#include "engine/render/renderer.h"
#include "engine/physics/tap.h"

namespace rhymes {

void IR_Window_Script::describe(stage::Describe<IR_Window_Script>& d) {
  d.op("ObjectTouched", &IR_Window_Script::ObjectTouched)
      .state([](const IR_Window_Script& w, stage::Json& j) { j["isEnabled"] = w.isEnabled; });
}

void IR_Window_Script::update() {
  if (stage::tapHits(object().name())) ObjectTouched();
}

void IR_Window_Script::ObjectTouched() {
  isEnabled = !isEnabled;
  if (auto* r = getComponent<stage::Renderer>()) r->setEnabled(isEnabled);
}

}  // namespace rhymes
