#pragma once
// The app's own parental gate in front of the credits: the sum of two numbers, typed digit by
// digit on a keypad.
#include "engine/core/component.h"
#include "engine/core/object.h"

namespace stage {
class Text;
}

class ParentalGateScript : public stage::Component {
 public:
  static void describe(stage::Describe<ParentalGateScript>& d);

  stage::Ref<stage::Text> questiontxt;
  stage::Ref<stage::Text> wronganstxt;

  // Shared by every gate, as the keypad's state is.
  static inline int a = 0, b = 0, c = 0, noofdigits = 0, digit1 = 0, digit2 = 0;
  static inline int temp1 = -1, temp2 = -1;

  // Draws a new question and clears the typed digits.
  void Question();
  // One keypad press, 0 to 9.
  void getResponse(int response);
  void onBackBtn();

 private:
  void setQuestion(const std::string& tail);
};
