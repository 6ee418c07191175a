#pragma once
// Requests polled from the frame loop: http and https through the transfer module (loaded with
// the first such request, see net_module.h), file:// read at once. The transfers run on the
// module's own thread, which callers never see: results are handed over only by pollAll(),
// which the world's net system calls once per frame (isDone() and the awaiter also poll, at
// most once per frame, so a world without that system still makes progress). A request's state changes only inside those calls, on the caller's thread.
//
// Every request ends in exactly one of two states: success (error() empty, the whole body in
// data() or in the downloaded file) or failure (error() says what happened, data() empty, no
// file written). An HTTP status of 400 or more is a failure; responseCode() keeps the status.
#include <coroutine>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/task.h"
#include "engine/net/net_module.h"

namespace stage {

class Texture;

// One named field of a form POST (sent as application/x-www-form-urlencoded).
struct FormField {
  std::string name;
  std::string value;
};

class WebRequest;

// co_await request->wait(): resumes in the first frame in which the request is done (at once
// when it already is). Holds no ownership; the waiting task keeps the request alive.
struct WebRequestAwaiter {
  WebRequest* request;
  bool await_ready() const noexcept;
  void await_suspend(Task::Handle h) noexcept;
  void await_resume() const noexcept {}
};

class WebRequest : public std::enable_shared_from_this<WebRequest> {
 public:
  enum class Method { Get, Post };

  // Starts a GET of the address; the result is owned by the returned request. A file://
  // address is read at once (the request is done when this returns).
  static std::shared_ptr<WebRequest> get(std::string url);
  // Starts a form POST of the fields to an http(s) address.
  static std::shared_ptr<WebRequest> post(std::string url, std::vector<FormField> fields);
  // Starts a GET whose body streams to `file`: written to "<file>.part", renamed over `file`
  // on success, deleted on failure (an existing `file` is then left as it was). data() stays
  // empty. The folder of `file` must exist.
  static std::shared_ptr<WebRequest> download(std::string url, std::filesystem::path file);

  WebRequest();
  ~WebRequest();
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  bool isDone() const;
  const std::string& url() const { return url_; }
  Method method() const { return method_; }
  // Empty on success; on failure the body is empty (never a partial success).
  const std::string& error() const { return error_; }
  bool succeeded() const { return done_ && error_.empty(); }
  const std::vector<std::uint8_t>& data() const { return data_; }
  std::string text() const { return std::string(data_.begin(), data_.end()); }
  // The last HTTP status received (0 for file:// and when no answer came).
  long responseCode() const { return responseCode_; }
  // The Content-Type the server sent, or empty.
  const std::string& contentType() const { return contentType_; }
  // 0..1 of the body received (0 while the size is unknown); 1 once done successfully.
  float progress() const;
  std::uint64_t bytesReceived() const;
  // The download's destination (empty for in-memory requests).
  const std::filesystem::path& file() const { return file_; }

  // Decodes the body (PNG or JPEG) into a texture named after the address; nullptr with error
  // set when the request failed or the body is not an image.
  std::shared_ptr<Texture> texture(std::string& error) const;

  // Ends the transfer now as a failure ("aborted"); nothing happens if it is done.
  void abort();

  // co_await req->wait() in a resumable task.
  WebRequestAwaiter wait() { return WebRequestAwaiter{this}; }

  // Advances every transfer without blocking and completes those that ended.
  static void pollAll();
  // Transfers still running.
  static std::size_t activeCount();
  // The limits for requests started from now on (tests lower them).
  static NetLimits& limits();

 private:
  friend struct NetClient;
  void finish(std::string error);
  void deliver(NetTransfer& t);
  static std::shared_ptr<WebRequest> start(Method method, std::string url, std::vector<FormField> fields,
                                           std::filesystem::path file);
  void readFileUrl();

  std::string url_, error_, contentType_;
  Method method_ = Method::Get;
  std::vector<std::uint8_t> data_;
  std::filesystem::path file_;
  long responseCode_ = 0;
  std::uint64_t received_ = 0, expected_ = 0;
  bool done_ = false;
  std::shared_ptr<NetTransfer> transfer_;  // shared with the transfer thread while running
};

class World;
// Adds the system that polls requests once per frame, before the components' update.
void installNet(World& world);

}  // namespace stage
