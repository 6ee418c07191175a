// The transfer module: http and https on one curl multi handle, on a thread of its own.
#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "engine/net/net_module.h"

namespace stage {
namespace {

std::string sizeText(std::uint64_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MB";
  return std::to_string(bytes) + " bytes";
}

// curl's side of one transfer, owned by the transfer thread.
struct Running {
  std::shared_ptr<NetTransfer> t;
  CURL* easy = nullptr;
  char errbuf[CURL_ERROR_SIZE] = {};
  std::string writeFailure;  // why the write callback refused the body

  ~Running() {
    if (easy) curl_easy_cleanup(easy);
  }

  static std::size_t onWrite(char* p, std::size_t size, std::size_t n, void* user) {
    Running& r = *static_cast<Running*>(user);
    NetTransfer& t = *r.t;
    const std::size_t len = size * n;
    if (t.cancelled) return 0;
    long code = 0;
    curl_easy_getinfo(r.easy, CURLINFO_RESPONSE_CODE, &code);
    if (code < 200 || code >= 300) {  // an error page is not the body we asked for
      r.writeFailure = "http";
      return 0;
    }
    const std::uint64_t got = t.received.load(std::memory_order_relaxed);
    if (got + len > t.limits.maxBodyBytes) {
      r.writeFailure = "the body is larger than the limit of " + sizeText(t.limits.maxBodyBytes);
      return 0;
    }
    if (t.out) {
      if (std::fwrite(p, 1, len, t.out) != len) {
        r.writeFailure = "cannot write " + t.part.string() + " (" + std::strerror(errno) + ")";
        return 0;
      }
    } else {
      t.body.insert(t.body.end(), reinterpret_cast<std::uint8_t*>(p), reinterpret_cast<std::uint8_t*>(p) + len);
    }
    t.received.store(got + len, std::memory_order_relaxed);
    return len;
  }

  static int onProgress(void* user, curl_off_t dltotal, curl_off_t, curl_off_t, curl_off_t) {
    NetTransfer& t = *static_cast<Running*>(user)->t;
    t.expected.store(dltotal > 0 ? static_cast<std::uint64_t>(dltotal) : 0, std::memory_order_relaxed);
    return t.cancelled ? 1 : 0;
  }

  // Sets the transfer up on its easy handle; false when curl cannot make one.
  bool prepare() {
    easy = curl_easy_init();
    if (!easy) return false;
    const NetTransfer& s = *t;
    CURL* e = easy;
    curl_easy_setopt(e, CURLOPT_URL, s.url.c_str());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, s.limits.maxRedirects);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, s.limits.connectTimeoutSeconds);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, s.limits.lowSpeedBytesPerSecond);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, s.limits.lowSpeedSeconds);
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(s.limits.maxBodyBytes));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "stage-net/1");
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Running::onWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Running::onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    if (s.post) {
      curl_easy_setopt(e, CURLOPT_POST, 1L);
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, s.postBody.c_str());
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(s.postBody.size()));
    }
    return true;
  }

  std::string describe(CURLcode result) const {
    const NetTransfer& s = *t;
    const std::string detail = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(result));
    const std::uint64_t got = s.received.load(), total = s.expected.load();
    switch (result) {
      case CURLE_COULDNT_RESOLVE_HOST: return "cannot find the server's host (" + detail + ")";
      case CURLE_COULDNT_CONNECT: return "cannot connect to the server (" + detail + ")";
      case CURLE_OPERATION_TIMEDOUT:
        // The same code for both limits; only curl's own text tells them apart.
        if (detail.find("too slow") != std::string::npos)
          return "the transfer stalled (under " + std::to_string(s.limits.lowSpeedBytesPerSecond) + " byte/s for " +
                 std::to_string(s.limits.lowSpeedSeconds) + " s) after " + std::to_string(got) + " bytes";
        return "no connection within " + std::to_string(s.limits.connectTimeoutSeconds) + " s (" + detail + ")";
      case CURLE_TOO_MANY_REDIRECTS: return "more than " + std::to_string(s.limits.maxRedirects) + " redirects";
      case CURLE_UNSUPPORTED_PROTOCOL: {
        char* next = nullptr;
        curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &next);
        return std::string("a redirect to an address that is not http or https was refused") +
               (next ? std::string(" (") + next + ")" : std::string());
      }
      case CURLE_PARTIAL_FILE:
        return "the connection closed after " + std::to_string(got) + " of " +
               (total ? std::to_string(total) : std::string("?")) + " bytes (body cut short)";
      case CURLE_FILESIZE_EXCEEDED: return "the body is larger than the limit of " + sizeText(s.limits.maxBodyBytes);
      case CURLE_WRITE_ERROR:
        if (writeFailure == "http") return "the server answered HTTP " + std::to_string(s.code);
        return writeFailure.empty() ? detail : writeFailure;
      case CURLE_PEER_FAILED_VERIFICATION: return "the server's TLS certificate could not be verified (" + detail + ")";
      case CURLE_SSL_CONNECT_ERROR: return "the TLS handshake failed (" + detail + ")";
      case CURLE_GOT_NOTHING: return "the server closed the connection without an answer";
      case CURLE_RECV_ERROR: return "the connection failed while receiving (" + detail + ")";
      case CURLE_SEND_ERROR: return "the connection failed while sending (" + detail + ")";
      default: return detail;
    }
  }

  // Once curl reports the end: sets the results and keeps or deletes the file.
  void complete(CURLcode result) {
    NetTransfer& s = *t;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &s.code);
    char* type = nullptr;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type);
    if (type) s.contentType = type;
    if (result != CURLE_OK) {
      s.error = describe(result);
    } else if (s.code < 200 || s.code >= 300) {
      s.error = "the server answered HTTP " + std::to_string(s.code);
    } else if (s.out) {
      const bool flushed = std::fflush(s.out) == 0;
      const bool closed = std::fclose(s.out) == 0;
      s.out = nullptr;
      std::error_code ec;
      if (!flushed || !closed) {
        s.error = "cannot write " + s.part.string();
      } else {
        std::filesystem::rename(s.part, s.file, ec);
        if (ec)
          s.error = "cannot rename " + s.part.string() + " to " + s.file.string() + " (" + ec.message() + ")";
        else
          s.part.clear();  // now the file itself: keep it
      }
    }
    if (!s.error.empty()) {
      s.body.clear();
      s.body.shrink_to_fit();
    }
    s.closeFile();  // deletes a leftover part file
  }
};

class CurlTransport final : public NetTransport {
 public:
  CurlTransport() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
  }

  ~CurlTransport() override {
    if (worker_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
      }
      curl_multi_wakeup(multi_);
      worker_.join();
    }
    for (auto& r : running_) {
      curl_multi_remove_handle(multi_, r->easy);
      r->t->closeFile();
    }
    running_.clear();
    incoming_.clear();
    curl_multi_cleanup(multi_);
  }

  bool ok() const { return multi_ != nullptr; }

  bool submit(const std::shared_ptr<NetTransfer>& t) override {
    auto r = std::make_unique<Running>();
    r->t = t;
    if (!r->prepare()) {
      t->error = "cannot start a transfer";
      return false;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      incoming_.push_back(std::move(r));
    }
    if (!worker_.joinable()) worker_ = std::thread([this] { loop(); });
    curl_multi_wakeup(multi_);
    return true;
  }

  void takeFinished(std::vector<std::shared_ptr<NetTransfer>>& done) override {
    if (!anyFinished_.load()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& t : finished_) done.push_back(std::move(t));
    finished_.clear();
    anyFinished_ = false;
  }

  void wake() override { curl_multi_wakeup(multi_); }

 private:
  void finish(std::unique_ptr<Running> r) {
    std::shared_ptr<NetTransfer> t = std::move(r->t);
    r.reset();  // the easy handle goes on this thread
    std::lock_guard<std::mutex> lock(mutex_);
    finished_.push_back(std::move(t));
    anyFinished_ = true;
  }

  void loop() {
    for (;;) {
      std::vector<std::unique_ptr<Running>> added;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (quit_) return;
        added.swap(incoming_);
      }
      for (auto& r : added) {
        if (curl_multi_add_handle(multi_, r->easy) == CURLM_OK) {
          running_.push_back(std::move(r));
        } else {
          r->t->error = "cannot start a transfer";
          r->t->closeFile();
          finish(std::move(r));
        }
      }
      // Abandoned transfers end here, with their files.
      std::erase_if(running_, [this](const std::unique_ptr<Running>& r) {
        if (!r->t->cancelled) return false;
        curl_multi_remove_handle(multi_, r->easy);
        r->t->closeFile();
        return true;
      });
      int still = 0;
      curl_multi_perform(multi_, &still);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        auto it = std::find_if(running_.begin(), running_.end(),
                               [e = msg->easy_handle](const auto& r) { return r->easy == e; });
        if (it == running_.end()) continue;
        std::unique_ptr<Running> r = std::move(*it);
        running_.erase(it);
        const CURLcode result = msg->data.result;
        curl_multi_remove_handle(multi_, r->easy);
        r->complete(result);
        finish(std::move(r));
      }
      curl_multi_poll(multi_, nullptr, 0, 200, nullptr);
    }
  }

  CURLM* multi_ = nullptr;
  std::mutex mutex_;  // guards incoming_, finished_ and quit_
  std::vector<std::unique_ptr<Running>> incoming_;
  std::vector<std::shared_ptr<NetTransfer>> finished_;
  bool quit_ = false;
  std::atomic<bool> anyFinished_{false};
  std::vector<std::unique_ptr<Running>> running_;  // transfer thread only
  std::thread worker_;
};

std::unique_ptr<NetTransport> create(std::string& why) {
  auto t = std::make_unique<CurlTransport>();
  if (!t->ok()) {
    why = "curl cannot start";
    return nullptr;
  }
  return t;
}

}  // namespace
}  // namespace stage

extern "C" __attribute__((visibility("default"))) const stage::NetModule* stage_net_module() {
  static const stage::NetModule module{stage::kNetModuleVersion, &stage::create};
  return &module;
}
