#pragma once
// The plug-in's gate panel: a question, a keypad whose buttons type their own names, and a
// handler told whether the typed text matched the answer. Each panel reports once, then goes.
#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/task.h"

namespace stage {
class Text;
}

namespace TorvaPlugin::UI::Parentalgate {

class ParentalGate : public stage::Component {
 public:
  static void describe(stage::Describe<ParentalGate>& d);
  static constexpr double kCheckDelay = 1.0;  // seconds from the last needed key to the report

  std::string question;
  std::string answer;                  // the exact text to be typed
  std::function<void(bool)> handler;   // set by the caller before the first frame
  stage::Ref<stage::Text> message;
  stage::Ref<stage::Text> questionText;
  stage::Ref<stage::Text> answerText;
  std::string typed;

  void start() override;

  void SetQuestionText(stage::Text* text);
  void SetAnswerText(stage::Text* text);
  // Appends a key; once enough is typed, the check follows after kCheckDelay.
  void ButtonPressed(std::string num);
  // The close button: reports false.
  void Exit();
  void SetMessageText(std::string msg);

  bool reported() const { return reported_; }

  // The question "What is num1 + num2?" in the device's language, for callers that show a gate.
  static std::string QuestionFor(int num1, int num2);

 private:
  void UpdateText();
  stage::Task DelayedHandle();
  // Calls the handler (once per panel) and destroys the panel.
  void report(bool passed);
  bool reported_ = false;
};

// On the question's text element: registers it with the nearest gate on or above it.
class QuestionText : public stage::Component {
 public:
  static void describe(stage::Describe<QuestionText>& d);
  void awake() override;
};

// On the answer's text element: registers it with the nearest gate on or above it.
class AnswerText : public stage::Component {
 public:
  static void describe(stage::Describe<AnswerText>& d);
  void awake() override;
};

// On a keypad button: Pressed() types the button's object name into its gate.
class PGButton : public stage::Component {
 public:
  static void describe(stage::Describe<PGButton>& d);
  void awake() override;
  void Pressed();

 private:
  stage::Ref<ParentalGate> gate_;
};

}  // namespace TorvaPlugin::UI::Parentalgate
