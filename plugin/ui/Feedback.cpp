#include "plugin/ui/Feedback.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/core/config.h"
#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/platform/device.h"
#include "engine/ui/button.h"
#include "engine/ui/input_field.h"
#include "plugin/PluginManager.h"
#include "plugin/Storage.h"

namespace fs = std::filesystem;

namespace TorvaPlugin::UI::Feedback {

// ---- the message and the form ----

std::string FeedbackMessage(const std::string& typed, const stage::DeviceInfo& d) {
  return typed + "\n\n\nApp Name - " + d.displayName + "\nDevice Model - " + d.deviceModel + "\nDevice Type - " +
         stage::deviceTypeName(d.deviceType) + "\nOperating System - " + d.operatingSystem +
         "\nSystem Memory Size - " + std::to_string(d.systemMemoryMB) + " MB" + "\nProcessor Type - " +
         d.processorType + "\nGraphics Device Name - " + d.graphicsDeviceName + "\nGraphics Memory Size - " +
         std::to_string(d.graphicsMemorySize) + " MB";
}

std::vector<stage::FormField> FeedbackForm(const std::string& message) {
  return {{"message", message}, {"mail", stage::buildConfig().getString("feedback.supportMail", "")}};
}

// ---- the form ----

void Feedback::describe(stage::Describe<Feedback>& d) {
  d.field("feedback", &Feedback::feedback)
      .field("send", &Feedback::send)
      .op("Send", &Feedback::Send)
      .op("Close", &Feedback::Close)
      .state([](const Feedback& f, nlohmann::json& j) { j["sending"] = f.sending(); });
}

void Feedback::Send() {
  if (closing_ || request_) return;
  if (!feedback) {
    stage::logError("Feedback on '" + object().path() + "': no input field to send from");
    return;
  }
  if (feedback->text.empty()) return;
  if (send) send->interactable = false;
  const std::string message = FeedbackMessage(feedback->text, stage::device());
  // The root outlives the form: a post it hosts completes even when the form is closed early.
  stage::Component& host = PluginManager::IsReady() ? static_cast<stage::Component&>(*PluginManager::Instance)
                                                    : static_cast<stage::Component&>(*this);
  request_ = FeedbackOutbox::send(FeedbackForm(message), host);
  if (!request_) {
    // Nothing could be posted now (no usable server setting); the message is kept.
    Close();
    return;
  }
  startTask(WaitForRequest(), "WaitForRequest");
}

stage::Task Feedback::WaitForRequest() {
  std::shared_ptr<stage::WebRequest> request = request_;
  co_await request->wait();
  Close();
}

void Feedback::Close() {
  if (closing_) return;
  closing_ = true;
  stage::destroy(gameObject());
}

// ---- the outbox ----

namespace {

constexpr const char* kFolder = "FeedbackOutbox";

// Kept messages whose post is running, by file name: never posted twice at once.
std::set<std::string>& inFlight() {
  static std::set<std::string> names;
  return names;
}

// Marks a kept message as on its way for as long as the task that posts it lives.
struct OnItsWay {
  std::string name;
  explicit OnItsWay(std::string n) : name(std::move(n)) { inFlight().insert(name); }
  ~OnItsWay() { inFlight().erase(name); }
  OnItsWay(const OnItsWay&) = delete;
  OnItsWay& operator=(const OnItsWay&) = delete;
};

bool isKeptName(const std::string& name) {
  return name.starts_with("feedback-") && name.ends_with(".json");
}

// A new file name that sorts after every earlier one of this run and of earlier runs.
std::string newName() {
  static unsigned sequence = 0;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  char buf[64];
  std::snprintf(buf, sizeof buf, "feedback-%015lld-%06u.json", static_cast<long long>(ms), ++sequence % 1000000);
  return buf;
}

// Writes the form into the outbox; the file, or nullopt (logged) when it could not be kept.
std::optional<fs::path> keep(const std::vector<stage::FormField>& fields) {
  const fs::path dir = FeedbackOutbox::folder();
  std::error_code ec;
  fs::create_directories(dir, ec);
  nlohmann::json doc;
  doc["fields"] = nlohmann::json::array();
  for (const auto& f : fields) doc["fields"].push_back({{"name", f.name}, {"value", f.value}});
  const std::string text = doc.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  fs::path file = dir / newName();
  for (int tries = 0; fs::exists(file, ec) && tries < 100; ++tries) file = dir / newName();
  std::string error;
  if (!Storage::writeAtomically(file, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), error)) {
    stage::logError("Feedback: cannot keep the message in the outbox (" + error +
                    "); it is posted now but not kept if the post fails");
    return std::nullopt;
  }
  return file;
}

// The kept form, or nullopt when the file is unreadable (then it is set aside, not deleted).
std::optional<std::vector<stage::FormField>> readKept(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string reason;
  if (!in.good() && !in.eof()) reason = "cannot read it";
  if (reason.empty()) {
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("fields") || !doc["fields"].is_array()) {
      reason = "not an outbox message";
    } else {
      std::vector<stage::FormField> fields;
      for (const auto& f : doc["fields"]) {
        if (!f.is_object() || !f.contains("name") || !f.contains("value") || !f["name"].is_string() ||
            !f["value"].is_string()) {
          reason = "a field without a name and a value";
          break;
        }
        fields.push_back({f["name"].get<std::string>(), f["value"].get<std::string>()});
      }
      if (reason.empty()) return fields;
    }
  }
  const fs::path aside = file.string() + ".unreadable";
  std::error_code ec;
  fs::rename(file, aside, ec);
  stage::logError("Feedback: outbox file " + file.string() + " is unreadable (" + reason + "); kept it as " +
                  aside.string() + " and went on");
  return std::nullopt;
}

// What a completed post means for its kept file.
void settle(const std::optional<fs::path>& file, const stage::WebRequest& request) {
  if (request.succeeded()) {
    std::error_code ec;
    if (file) fs::remove(*file, ec);
    if (ec)
      stage::logError("Feedback: sent to " + request.url() + " but cannot remove " + file->string() + " (" +
                      ec.message() + "); it would be sent again");
    else
      stage::logInfo("Feedback: sent to " + request.url());
    return;
  }
  stage::logWarning("Feedback: the post to " + request.url() + " failed (" + request.error() + "); " +
                    (file ? "the message waits in the outbox as " + file->filename().string() +
                                " and is sent at the next start"
                          : std::string("the message could not be kept and is lost")));
}

stage::Task watch(std::optional<fs::path> file, std::shared_ptr<stage::WebRequest> request) {
  std::optional<OnItsWay> mark;
  if (file) mark.emplace(file->filename().string());
  co_await request->wait();
  settle(file, *request);
}

stage::Task postAll(std::vector<fs::path> files) {
  for (const fs::path& file : files) {
    if (inFlight().count(file.filename().string())) continue;
    std::error_code ec;
    if (!fs::exists(file, ec)) continue;  // sent meanwhile
    auto fields = readKept(file);
    if (!fields) continue;
    std::string why;
    const std::string url = FeedbackOutbox::endpoint(why);
    if (url.empty()) {
      stage::logWarning("Feedback: " + why + "; the outbox keeps its messages");
      co_return;
    }
    OnItsWay mark(file.filename().string());
    auto request = stage::WebRequest::post(url, std::move(*fields));
    co_await request->wait();
    settle(file, *request);
  }
}

}  // namespace

fs::path FeedbackOutbox::folder() { return stage::Paths::persistentDataPath() / kFolder; }

std::string FeedbackOutbox::endpoint(std::string& why) {
  std::string server = stage::buildConfig().getString("feedback.server", "");
  if (server.empty()) {
    why = "no feedback server is set (build setting feedback.server)";
    return {};
  }
  std::string scheme = server.substr(0, server.find("://"));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if (server.find("://") == std::string::npos || (scheme != "http" && scheme != "https")) {
    why = "the feedback server '" + server + "' is not an http:// or https:// address (build setting feedback.server)";
    return {};
  }
  while (server.ends_with('/')) server.pop_back();
  return server + kFeedbackPath;
}

std::shared_ptr<stage::WebRequest> FeedbackOutbox::send(std::vector<stage::FormField> fields, stage::Component& host) {
  std::optional<fs::path> file = keep(fields);
  std::string why;
  const std::string url = endpoint(why);
  if (url.empty()) {
    stage::logWarning("Feedback: " + why + "; " +
                      (file ? "the message waits in the outbox as " + file->filename().string()
                            : std::string("the message could not be kept and is lost")));
    return nullptr;
  }
  auto request = stage::WebRequest::post(url, std::move(fields));
  host.startTask(watch(std::move(file), request), "FeedbackPost");
  return request;
}

int FeedbackOutbox::sendPending(stage::Component& host) {
  std::vector<fs::path> files = pending();
  std::erase_if(files, [](const fs::path& f) { return inFlight().count(f.filename().string()) > 0; });
  if (files.empty()) return 0;
  stage::logInfo("Feedback: posting " + std::to_string(files.size()) + " message" + (files.size() == 1 ? "" : "s") +
                 " kept in the outbox");
  const int n = static_cast<int>(files.size());
  host.startTask(postAll(std::move(files)), "FeedbackOutbox");
  return n;
}

std::vector<fs::path> FeedbackOutbox::pending() {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder(), ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && isKeptName(it->path().filename().string())) out.push_back(it->path());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace TorvaPlugin::UI::Feedback
