#include "plugin/ui/ParentalGateScript.h"

#include "engine/core/describe.h"
#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/ui/text.h"
#include "plugin/Localization/CSV.h"

void ParentalGateScript::describe(stage::Describe<ParentalGateScript>& d) {
  d.field("questiontxt", &ParentalGateScript::questiontxt)
      .field("wronganstxt", &ParentalGateScript::wronganstxt)
      .op("Question", &ParentalGateScript::Question)
      .op("getResponse", &ParentalGateScript::getResponse)
      .op("onBackBtn", &ParentalGateScript::onBackBtn)
      .state([](const ParentalGateScript&, nlohmann::json& j) {
        j["a"] = a;
        j["b"] = b;
        j["typed"] = {temp1, temp2};
      });
}

void ParentalGateScript::setQuestion(const std::string& tail) {
  if (questiontxt) questiontxt->text = TorvaPlugin::Localization::CSV::localizedText("gate_what_is", "What is  ") + std::to_string(a) + " + " + std::to_string(b) + " = " + tail;
}

void ParentalGateScript::Question() {
  a = stage::random().range(1, 21);
  b = stage::random().range(1, 11);
  c = a + b;
  if (c < 10) {
    noofdigits = 1;
    digit1 = c;
    digit2 = 0;
  } else {
    noofdigits = 2;
    digit1 = c / 10;
    digit2 = c % 10;
  }
  setQuestion("?");
  if (wronganstxt) wronganstxt->text.clear();
  temp1 = -1;
  temp2 = -1;
}

void ParentalGateScript::getResponse(int response) {
  if (temp1 == -1) {
    temp1 = response;
    setQuestion(std::to_string(temp1) + "_");
  } else if (temp2 == -1) {
    temp2 = response;
  }
  bool right = false;
  if (noofdigits == 2 && temp2 != -1)
    right = temp1 == digit1 && temp2 == digit2;
  else if (noofdigits == 1 && temp1 != -1)
    right = temp1 == digit1;
  else
    return;  // a second digit is still to come, or no question was drawn
  if (right) {
    if (wronganstxt) wronganstxt->text.clear();
    stage::loadScene(2);
    gameObject()->setActive(false);
    return;
  }
  if (wronganstxt) wronganstxt->text = TorvaPlugin::Localization::CSV::localizedText("gate_wrong", "Wrong Answer. Try Again.");
  setQuestion("?");
  temp1 = -1;
  temp2 = -1;
}

void ParentalGateScript::onBackBtn() { gameObject()->setActive(false); }
