#pragma once
// The feedback form: the typed text goes, with a report of the device, as a form POST to the
// maker's feedback server. The form closes once its request has completed, whatever the outcome;
// a message whose post failed waits in the outbox and goes at the next start.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/net/web_request.h"

namespace stage {
class Button;
class InputField;
struct DeviceInfo;
}  // namespace stage

namespace TorvaPlugin::UI::Feedback {

// The path of the feedback endpoint on the feedback server (build setting feedback.server).
inline constexpr const char* kFeedbackPath = "/vell/pp_feedback.php";

// The typed text followed by the report's label and value pairs ("\n\n\nApp Name - ..." up to
// the graphics memory and " MB").
std::string FeedbackMessage(const std::string& typed, const stage::DeviceInfo& device);
// The form's fields, in order: "message" and "mail" (build setting feedback.supportMail).
std::vector<stage::FormField> FeedbackForm(const std::string& message);

class Feedback : public stage::Component {
 public:
  static void describe(stage::Describe<Feedback>& d);

  stage::Ref<stage::InputField> feedback;
  stage::Ref<stage::Button> send;

  // Nothing with an empty field; otherwise sends once and closes after the request completed.
  void Send();
  // Closes the form; a post already under way still completes (in the outbox's hands).
  void Close();

  bool sending() const { return static_cast<bool>(request_); }

 private:
  stage::Task WaitForRequest();
  std::shared_ptr<stage::WebRequest> request_;
  bool closing_ = false;
};

// Messages on their way to the feedback server, kept as files in the persistent data folder
// until the server has taken them. Their posts run as tasks on the plug-in root (or, without
// one, on the host given), so closing a form never abandons a message.
class FeedbackOutbox {
 public:
  // <persistent data>/FeedbackOutbox
  static std::filesystem::path folder();
  // The feedback server with kFeedbackPath; empty (with the reason) when the setting is unusable.
  static std::string endpoint(std::string& why);

  // Keeps the form in the outbox, then posts it. The request, or nullptr when none could start
  // (the form stays kept for the next start).
  static std::shared_ptr<stage::WebRequest> send(std::vector<stage::FormField> fields, stage::Component& host);
  // Posts every kept message, oldest first, one after the other; those already on their way
  // are left to their own post. Returns how many it will post.
  static int sendPending(stage::Component& host);
  // The kept messages' files, oldest first.
  static std::vector<std::filesystem::path> pending();
};

}  // namespace TorvaPlugin::UI::Feedback
