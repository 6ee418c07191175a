#include "plugin/ui/ParentalGate.h"

#include <exception>
#include <utility>

#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/text.h"
#include "plugin/Localization/CSV.h"

namespace TorvaPlugin::UI::Parentalgate {

namespace {
// The gate a companion belongs to and the text element it sits on; logs what is missing.
ParentalGate* gateOf(const stage::Component& c, const char* what) {
  auto* gate = c.getComponentInParent<ParentalGate>();
  if (!gate) stage::logError(std::string(what) + " on '" + c.object().path() + "': no ParentalGate on it or above it");
  return gate;
}
stage::Text* textOf(const stage::Component& c, const char* what) {
  auto* text = c.getComponent<stage::Text>();
  if (!text) stage::logError(std::string(what) + " on '" + c.object().path() + "': no Text on its object");
  return text;
}
}  // namespace

// ---- ParentalGate ----

void ParentalGate::describe(stage::Describe<ParentalGate>& d) {
  d.field("question", &ParentalGate::question)
      .field("answer", &ParentalGate::answer)
      .field("message", &ParentalGate::message)
      .op("ButtonPressed", &ParentalGate::ButtonPressed)
      .op("Exit", &ParentalGate::Exit)
      .op("SetMessageText", &ParentalGate::SetMessageText)
      .state([](const ParentalGate& g, nlohmann::json& j) {
        j["typed"] = g.typed;
        j["reported"] = g.reported_;
      });
}

void ParentalGate::start() {
  // The caller fills the question after the copy was made, before this first frame.
  if (questionText) questionText->text = question;
  UpdateText();
}

void ParentalGate::SetQuestionText(stage::Text* text) {
  questionText = text;
  if (questionText) questionText->text = question;
}

void ParentalGate::SetAnswerText(stage::Text* text) {
  answerText = text;
  UpdateText();
}

void ParentalGate::UpdateText() {
  if (answerText) answerText->text = typed;
}

void ParentalGate::ButtonPressed(std::string num) {
  if (reported_) return;  // the panel is going
  typed += num;
  UpdateText();
  if (typed.size() >= answer.size()) startTask(DelayedHandle(), "DelayedHandle");
}

stage::Task ParentalGate::DelayedHandle() {
  co_await stage::seconds(kCheckDelay);
  report(typed == answer);
}

std::string ParentalGate::QuestionFor(int num1, int num2) {
  std::string q = Localization::CSV::localizedText("gate_question", "What is {0} + {1}?");
  for (auto [mark, value] : {std::pair{"{0}", num1}, std::pair{"{1}", num2}})
    if (auto at = q.find(mark); at != std::string::npos) q.replace(at, 3, std::to_string(value));
  return q;
}

void ParentalGate::Exit() { report(false); }

void ParentalGate::SetMessageText(std::string msg) {
  if (message) message->text = std::move(msg);
}

void ParentalGate::report(bool passed) {
  // Two checks may fall due in one frame, or a check and the close button: one report.
  if (reported_) return;
  reported_ = true;
  if (handler) {
    try {
      handler(passed);
    } catch (const std::exception& e) {
      stage::logException("ParentalGate handler", e);
    }
  } else {
    stage::logWarning("ParentalGate on '" + object().path() + "': no handler for the outcome");
  }
  stage::destroy(gameObject());
}

// ---- companions ----

void QuestionText::describe(stage::Describe<QuestionText>&) {}

void QuestionText::awake() {
  if (auto* gate = gateOf(*this, "QuestionText"))
    if (auto* text = textOf(*this, "QuestionText")) gate->SetQuestionText(text);
}

void AnswerText::describe(stage::Describe<AnswerText>&) {}

void AnswerText::awake() {
  if (auto* gate = gateOf(*this, "AnswerText"))
    if (auto* text = textOf(*this, "AnswerText")) gate->SetAnswerText(text);
}

void PGButton::describe(stage::Describe<PGButton>& d) { d.op("Pressed", &PGButton::Pressed); }

void PGButton::awake() { gate_ = gateOf(*this, "PGButton"); }

void PGButton::Pressed() {
  if (gate_) gate_->ButtonPressed(object().name());
}

}  // namespace TorvaPlugin::UI::Parentalgate
