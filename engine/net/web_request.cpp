#include "engine/net/web_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/render/texture.h"

namespace stage {

namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string sizeText(std::uint64_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MB";
  return std::to_string(bytes) + " bytes";
}

std::filesystem::path partPath(const std::filesystem::path& file) {
  std::filesystem::path p = file;
  p += ".part";
  return p;
}

void removeQuietly(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::remove(p, ec);
}

}  // namespace

// One running transfer. Created on the caller's thread, then owned by the transfer thread
// until it is queued as finished; the request keeps a reference to read progress and results.
struct WebRequest::Transfer {
  CURL* easy = nullptr;
  NetLimits limits;
  std::string postBody;
  std::FILE* out = nullptr;
  std::filesystem::path part, file;
  std::string writeFailure;  // why the write callback refused the body
  char errbuf[CURL_ERROR_SIZE] = {};
  std::vector<std::uint8_t> body;
  std::atomic<std::uint64_t> received{0}, expected{0};
  std::atomic<bool> cancelled{false};
  // Results, written by the transfer thread before it queues the transfer as finished.
  std::string error, contentType;
  long code = 0;

  ~Transfer() { release(); }

  // Closes and deletes what a failed or abandoned transfer left.
  void release() {
    if (easy) curl_easy_cleanup(easy);
    easy = nullptr;
    if (out) std::fclose(out);
    out = nullptr;
    if (!part.empty()) removeQuietly(part);
    part.clear();
  }

  static std::size_t onWrite(char* p, std::size_t size, std::size_t n, void* user) {
    Transfer& t = *static_cast<Transfer*>(user);
    const std::size_t len = size * n;
    if (t.cancelled) return 0;
    long code = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
    if (code < 200 || code >= 300) {  // an error page is not the body we asked for
      t.writeFailure = "http";
      return 0;
    }
    const std::uint64_t got = t.received.load(std::memory_order_relaxed);
    if (got + len > t.limits.maxBodyBytes) {
      t.writeFailure = "the body is larger than the limit of " + sizeText(t.limits.maxBodyBytes);
      return 0;
    }
    if (t.out) {
      if (std::fwrite(p, 1, len, t.out) != len) {
        t.writeFailure = "cannot write " + t.part.string() + " (" + std::strerror(errno) + ")";
        return 0;
      }
    } else {
      t.body.insert(t.body.end(), reinterpret_cast<std::uint8_t*>(p), reinterpret_cast<std::uint8_t*>(p) + len);
    }
    t.received.store(got + len, std::memory_order_relaxed);
    return len;
  }

  static int onProgress(void* user, curl_off_t dltotal, curl_off_t, curl_off_t, curl_off_t) {
    Transfer& t = *static_cast<Transfer*>(user);
    t.expected.store(dltotal > 0 ? static_cast<std::uint64_t>(dltotal) : 0, std::memory_order_relaxed);
    return t.cancelled ? 1 : 0;
  }

  std::string describe(CURLcode result) const {
    const std::string detail = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(result));
    const std::uint64_t got = received.load(), total = expected.load();
    switch (result) {
      case CURLE_COULDNT_RESOLVE_HOST: return "cannot find the server's host (" + detail + ")";
      case CURLE_COULDNT_CONNECT: return "cannot connect to the server (" + detail + ")";
      case CURLE_OPERATION_TIMEDOUT:
        // The same code for both limits; only curl's own text tells them apart.
        if (detail.find("too slow") != std::string::npos)
          return "the transfer stalled (under " + std::to_string(limits.lowSpeedBytesPerSecond) + " byte/s for " +
                 std::to_string(limits.lowSpeedSeconds) + " s) after " + std::to_string(got) + " bytes";
        return "no connection within " + std::to_string(limits.connectTimeoutSeconds) + " s (" + detail + ")";
      case CURLE_TOO_MANY_REDIRECTS: return "more than " + std::to_string(limits.maxRedirects) + " redirects";
      case CURLE_UNSUPPORTED_PROTOCOL: {
        char* next = nullptr;
        curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &next);
        return std::string("a redirect to an address that is not http or https was refused") +
               (next ? std::string(" (") + next + ")" : std::string());
      }
      case CURLE_PARTIAL_FILE:
        return "the connection closed after " + std::to_string(got) + " of " +
               (total ? std::to_string(total) : std::string("?")) + " bytes (body cut short)";
      case CURLE_FILESIZE_EXCEEDED: return "the body is larger than the limit of " + sizeText(limits.maxBodyBytes);
      case CURLE_WRITE_ERROR:
        if (writeFailure == "http") return "the server answered HTTP " + std::to_string(code);
        return writeFailure.empty() ? detail : writeFailure;
      case CURLE_PEER_FAILED_VERIFICATION: return "the server's TLS certificate could not be verified (" + detail + ")";
      case CURLE_SSL_CONNECT_ERROR: return "the TLS handshake failed (" + detail + ")";
      case CURLE_GOT_NOTHING: return "the server closed the connection without an answer";
      case CURLE_RECV_ERROR: return "the connection failed while receiving (" + detail + ")";
      case CURLE_SEND_ERROR: return "the connection failed while sending (" + detail + ")";
      default: return detail;
    }
  }

  // On the transfer thread, once curl reports the end: sets the results and keeps or
  // deletes the file.
  void complete(CURLcode result) {
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    char* type = nullptr;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type);
    if (type) contentType = type;
    if (result != CURLE_OK) {
      error = describe(result);
    } else if (code < 200 || code >= 300) {
      error = "the server answered HTTP " + std::to_string(code);
    } else if (out) {
      const bool flushed = std::fflush(out) == 0;
      const bool closed = std::fclose(out) == 0;
      out = nullptr;
      std::error_code ec;
      if (!flushed || !closed) {
        error = "cannot write " + part.string();
      } else {
        std::filesystem::rename(part, file, ec);
        if (ec)
          error = "cannot rename " + part.string() + " to " + file.string() + " (" + ec.message() + ")";
        else
          part.clear();  // now the file itself: keep it
      }
    }
    if (!error.empty()) {
      body.clear();
      body.shrink_to_fit();
    }
    release();  // also deletes a leftover .part file
  }
};

// The curl multi handle on its thread, and the requests whose transfers run there.
struct NetClient {
  CURLM* multi = nullptr;
  NetLimits limits;
  // Caller's thread only.
  std::vector<std::shared_ptr<WebRequest>> active;
  const World* lastWorld = nullptr;
  std::int64_t lastFrame = -1;
  // Shared with the transfer thread, under the mutex.
  std::mutex mutex;
  std::vector<std::shared_ptr<WebRequest::Transfer>> incoming, finished;
  bool quit = false;
  std::atomic<bool> anyFinished{false};
  // Transfer thread only.
  std::vector<std::shared_ptr<WebRequest::Transfer>> running;
  std::thread worker;

  NetClient() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
  }
  ~NetClient() {
    if (worker.joinable()) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        quit = true;
      }
      curl_multi_wakeup(multi);
      worker.join();
    }
    for (auto& t : running) {
      curl_multi_remove_handle(multi, t->easy);
      t->release();
    }
    running.clear();
    incoming.clear();
    finished.clear();
    for (auto& r : active) {
      r->transfer_.reset();
      r->done_ = true;
      r->error_ = r->url_ + ": aborted";
    }
    active.clear();
    curl_multi_cleanup(multi);
  }

  static NetClient& instance() {
    static NetClient client;
    return client;
  }

  void submit(const std::shared_ptr<WebRequest>& r) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      incoming.push_back(r->transfer_);
    }
    active.push_back(r);
    if (!worker.joinable()) worker = std::thread([this] { loop(); });
    curl_multi_wakeup(multi);
  }

  void loop() {
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (quit) return;
        for (auto& t : incoming) {
          if (curl_multi_add_handle(multi, t->easy) == CURLM_OK) {
            running.push_back(std::move(t));
          } else {
            t->error = "cannot start a transfer";
            t->release();
            finished.push_back(std::move(t));
            anyFinished = true;
          }
        }
        incoming.clear();
      }
      // Abandoned transfers end here, with their files.
      std::erase_if(running, [this](const std::shared_ptr<WebRequest::Transfer>& t) {
        if (!t->cancelled) return false;
        curl_multi_remove_handle(multi, t->easy);
        t->release();
        return true;
      });
      int still = 0;
      curl_multi_perform(multi, &still);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        auto it = std::find_if(running.begin(), running.end(),
                               [e = msg->easy_handle](const auto& t) { return t->easy == e; });
        if (it == running.end()) continue;
        std::shared_ptr<WebRequest::Transfer> t = std::move(*it);
        running.erase(it);
        const CURLcode result = msg->data.result;
        curl_multi_remove_handle(multi, t->easy);
        t->complete(result);
        std::lock_guard<std::mutex> lock(mutex);
        finished.push_back(std::move(t));
        anyFinished = true;
      }
      curl_multi_poll(multi, nullptr, 0, 200, nullptr);
    }
  }

  void detach(WebRequest* r) {
    auto it = std::find_if(active.begin(), active.end(), [r](const auto& p) { return p.get() == r; });
    if (it != active.end()) active.erase(it);  // the caller still holds the request
  }

  // Hands finished transfers to their requests.
  void poll() {
    if (active.empty() || !anyFinished.load()) return;
    std::vector<std::shared_ptr<WebRequest::Transfer>> done;
    {
      std::lock_guard<std::mutex> lock(mutex);
      done.swap(finished);
      anyFinished = false;
    }
    for (auto& t : done) {
      auto it = std::find_if(active.begin(), active.end(), [&](const auto& r) { return r->transfer_ == t; });
      if (it == active.end()) continue;  // aborted meanwhile
      std::shared_ptr<WebRequest> r = *it;
      active.erase(it);
      r->deliver(*t);
    }
  }

  // Once per world frame inside a frame; on every call outside one.
  void pumpForFrame() {
    World* w = World::current();
    if (w && w->inFrame()) {
      const std::int64_t f = static_cast<std::int64_t>(w->time().frameCount);
      if (w == lastWorld && f == lastFrame) return;
      lastWorld = w;
      lastFrame = f;
    }
    poll();
  }
};

WebRequest::WebRequest() = default;
WebRequest::~WebRequest() = default;

NetLimits& WebRequest::limits() { return NetClient::instance().limits; }
std::size_t WebRequest::activeCount() { return NetClient::instance().active.size(); }
void WebRequest::pollAll() { NetClient::instance().poll(); }

bool WebRequest::isDone() const {
  if (!done_) NetClient::instance().pumpForFrame();
  return done_;
}

std::uint64_t WebRequest::bytesReceived() const { return transfer_ ? transfer_->received.load() : received_; }

float WebRequest::progress() const {
  if (done_ && error_.empty()) return 1.0f;
  const std::uint64_t got = transfer_ ? transfer_->received.load() : received_;
  const std::uint64_t total = transfer_ ? transfer_->expected.load() : expected_;
  if (total == 0) return 0.0f;
  return static_cast<float>(std::min(1.0, static_cast<double>(got) / static_cast<double>(total)));
}

void WebRequest::deliver(Transfer& t) {
  responseCode_ = t.code;
  contentType_ = t.contentType;
  received_ = t.received.load();
  expected_ = t.expected.load();
  if (t.error.empty()) data_ = std::move(t.body);
  finish(t.error.empty() ? std::string() : url_ + ": " + t.error);
}

void WebRequest::finish(std::string error) {
  error_ = std::move(error);
  if (!error_.empty()) {
    data_.clear();
    data_.shrink_to_fit();
  }
  transfer_.reset();
  done_ = true;
}

void WebRequest::abort() {
  if (done_) return;
  if (transfer_) {
    // The transfer thread drops it, with its .part file, at its next turn.
    transfer_->cancelled = true;
    curl_multi_wakeup(NetClient::instance().multi);
  }
  NetClient::instance().detach(this);
  finish(url_ + ": aborted");
}

std::shared_ptr<Texture> WebRequest::texture(std::string& error) const {
  if (!done_ || !error_.empty()) {
    error = done_ ? error_ : url_ + ": not done";
    return nullptr;
  }
  return Texture::decode(data_.data(), data_.size(), url_, error);
}

std::shared_ptr<WebRequest> WebRequest::get(std::string url) {
  return start(Method::Get, std::move(url), {}, {});
}

std::shared_ptr<WebRequest> WebRequest::post(std::string url, std::vector<FormField> fields) {
  return start(Method::Post, std::move(url), std::move(fields), {});
}

std::shared_ptr<WebRequest> WebRequest::download(std::string url, std::filesystem::path file) {
  return start(Method::Get, std::move(url), {}, std::move(file));
}

void WebRequest::readFileUrl() {
  auto path = fileUrlToPath(url_);
  if (!path) {
    finish("not a local file address: " + url_);
    return;
  }
  std::error_code ec;
  const auto size = std::filesystem::file_size(*path, ec);
  std::ifstream in(*path, std::ios::binary);
  if (ec || !in) {
    finish("cannot read " + path->string());
    return;
  }
  const std::uint64_t max = limits().maxBodyBytes;
  if (size > max) {
    finish("the body of " + url_ + " is larger than the limit of " + sizeText(max));
    return;
  }
  received_ = expected_ = size;
  if (file_.empty()) {
    data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    finish({});
    return;
  }
  const auto part = partPath(file_);
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    out.flush();
    if (!out) {
      removeQuietly(part);
      finish("cannot write " + part.string());
      return;
    }
  }
  std::filesystem::rename(part, file_, ec);
  if (ec) {
    removeQuietly(part);
    finish("cannot rename " + part.string() + " to " + file_.string() + " (" + ec.message() + ")");
    return;
  }
  finish({});
}

std::shared_ptr<WebRequest> WebRequest::start(Method method, std::string url, std::vector<FormField> fields,
                                              std::filesystem::path file) {
  auto r = std::make_shared<WebRequest>();
  r->url_ = std::move(url);
  r->method_ = method;
  r->file_ = std::move(file);
  const std::string scheme = lower(r->url_.substr(0, r->url_.find(':') == std::string::npos ? 0 : r->url_.find(':')));
  if (scheme == "file") {
    if (method == Method::Post)
      r->finish("cannot POST to a file address: " + r->url_);
    else
      r->readFileUrl();
    return r;
  }
  if (scheme != "http" && scheme != "https") {
    r->finish("unsupported address (only http, https and file addresses can be fetched): " + r->url_);
    return r;
  }

  NetClient& client = NetClient::instance();
  r->transfer_ = std::make_shared<Transfer>();
  Transfer& t = *r->transfer_;
  t.limits = client.limits;
  t.file = r->file_;
  if (!r->file_.empty()) {
    // Two transfers into one part file would interleave their bytes.
    for (const auto& other : client.active)
      if (!other->file_.empty() && other->file_.lexically_normal() == r->file_.lexically_normal()) {
        r->transfer_.reset();
        r->finish(r->url_ + ": another download to " + r->file_.string() + " is running");
        return r;
      }
    t.part = partPath(r->file_);
    t.out = std::fopen(t.part.c_str(), "wb");
    if (!t.out) {
      const std::string why = std::strerror(errno);
      t.part.clear();  // not ours to delete
      r->finish(r->url_ + ": cannot write " + partPath(r->file_).string() + " (" + why + ")");
      return r;
    }
  }
  t.easy = curl_easy_init();
  if (!t.easy) {
    r->finish(r->url_ + ": cannot start a transfer");
    return r;
  }
  CURL* e = t.easy;
  curl_easy_setopt(e, CURLOPT_URL, r->url_.c_str());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errbuf);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, t.limits.maxRedirects);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, t.limits.connectTimeoutSeconds);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, t.limits.lowSpeedBytesPerSecond);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, t.limits.lowSpeedSeconds);
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.limits.maxBodyBytes));
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e, CURLOPT_USERAGENT, "stage-net/1");
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::onWrite);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  if (method == Method::Post) {
    for (const FormField& f : fields) {
      if (!t.postBody.empty()) t.postBody += '&';
      char* name = curl_easy_escape(e, f.name.data(), static_cast<int>(f.name.size()));
      char* value = curl_easy_escape(e, f.value.data(), static_cast<int>(f.value.size()));
      t.postBody += name ? name : "";
      t.postBody += '=';
      t.postBody += value ? value : "";
      curl_free(name);
      curl_free(value);
    }
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.postBody.c_str());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.postBody.size()));
  }
  client.submit(r);
  return r;
}

bool WebRequestAwaiter::await_ready() const noexcept { return !request || request->isDone(); }

void WebRequestAwaiter::await_suspend(Task::Handle h) noexcept {
  // A request that is gone has nothing left to wait for.
  auto gone = [weak = request->weak_from_this()] {
    auto r = weak.lock();
    return !r || r->isDone();
  };
  until(gone).await_suspend(h);
}

namespace {
class NetSystem : public WorldSystem {
 public:
  void beforeUpdate() override { NetClient::instance().pumpForFrame(); }
};
}  // namespace

void installNet(World& world) {
  if (!world.system<NetSystem>()) world.addSystem(std::make_unique<NetSystem>());
}

}  // namespace stage
