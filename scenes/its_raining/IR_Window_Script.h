#pragma once
// A window whose picture is shown and hidden on alternate taps; its collider stays.
#include "engine/core/component.h"

namespace rhymes {

class IR_Window_Script : public stage::Component {
 public:
  static void describe(stage::Describe<IR_Window_Script>& d);

  bool isEnabled = true;  // whether the picture is drawn (as far as taps are concerned)

  void update() override;
  void ObjectTouched();
};

}  // namespace rhymes
