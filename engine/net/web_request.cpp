#include "engine/net/web_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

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

struct WebRequest::Transfer {
  CURL* easy = nullptr;
  NetLimits limits;
  std::string postBody;
  std::FILE* out = nullptr;
  std::filesystem::path part;
  std::string writeFailure;  // why the write callback refused the body
  char errbuf[CURL_ERROR_SIZE] = {};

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
    auto* r = static_cast<WebRequest*>(user);
    Transfer& t = *r->transfer_;
    const std::size_t len = size * n;
    long code = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
    if (code < 200 || code >= 300) {  // an error page is not the body we asked for
      t.writeFailure = "http";
      return 0;
    }
    if (r->received_ + len > t.limits.maxBodyBytes) {
      t.writeFailure = "the body is larger than the limit of " + sizeText(t.limits.maxBodyBytes);
      return 0;
    }
    if (t.out) {
      if (std::fwrite(p, 1, len, t.out) != len) {
        t.writeFailure = "cannot write " + t.part.string() + " (" + std::strerror(errno) + ")";
        return 0;
      }
    } else {
      r->data_.insert(r->data_.end(), reinterpret_cast<std::uint8_t*>(p), reinterpret_cast<std::uint8_t*>(p) + len);
    }
    r->received_ += len;
    return len;
  }

  static int onProgress(void* user, curl_off_t dltotal, curl_off_t, curl_off_t, curl_off_t) {
    auto* r = static_cast<WebRequest*>(user);
    r->expected_ = dltotal > 0 ? static_cast<std::uint64_t>(dltotal) : 0;
    return 0;
  }
};

// The one curl multi handle and the requests running on it.
struct NetClient {
  CURLM* multi = nullptr;
  std::vector<std::shared_ptr<WebRequest>> active;
  NetLimits limits;
  const World* lastWorld = nullptr;
  std::int64_t lastFrame = -1;

  NetClient() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
  }
  ~NetClient() {
    for (auto& r : active) {
      curl_multi_remove_handle(multi, r->transfer_->easy);
      r->transfer_->release();
      r->done_ = true;
      r->error_ = "aborted";
    }
    active.clear();
    curl_multi_cleanup(multi);
  }

  static NetClient& instance() {
    static NetClient client;
    return client;
  }

  void detach(WebRequest* r) {
    if (r->transfer_ && r->transfer_->easy) curl_multi_remove_handle(multi, r->transfer_->easy);
    auto it = std::find_if(active.begin(), active.end(), [r](const auto& p) { return p.get() == r; });
    if (it != active.end()) active.erase(it);  // the caller still holds the request
  }

  void poll() {
    if (active.empty()) return;
    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      char* priv = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
      auto it = std::find_if(active.begin(), active.end(),
                             [priv](const auto& p) { return p.get() == reinterpret_cast<WebRequest*>(priv); });
      if (it == active.end()) continue;
      std::shared_ptr<WebRequest> r = *it;
      complete(*r, msg->data.result);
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

  static std::string describe(WebRequest& r, CURLcode result) {
    WebRequest::Transfer& t = *r.transfer_;
    const std::string detail = t.errbuf[0] ? std::string(t.errbuf) : std::string(curl_easy_strerror(result));
    switch (result) {
      case CURLE_COULDNT_RESOLVE_HOST: return "cannot find the server's host (" + detail + ")";
      case CURLE_COULDNT_CONNECT: return "cannot connect to the server (" + detail + ")";
      case CURLE_OPERATION_TIMEDOUT:
        // The same code for both limits; only curl's own text tells them apart.
        if (detail.find("too slow") != std::string::npos)
          return "the transfer stalled (under " + std::to_string(t.limits.lowSpeedBytesPerSecond) + " byte/s for " +
                 std::to_string(t.limits.lowSpeedSeconds) + " s) after " + std::to_string(r.received_) + " bytes";
        return "no connection within " + std::to_string(t.limits.connectTimeoutSeconds) + " s (" + detail + ")";
      case CURLE_TOO_MANY_REDIRECTS:
        return "more than " + std::to_string(t.limits.maxRedirects) + " redirects";
      case CURLE_UNSUPPORTED_PROTOCOL: {
        char* next = nullptr;
        curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &next);
        return std::string("a redirect to an address that is not http or https was refused") +
               (next ? std::string(" (") + next + ")" : std::string());
      }
      case CURLE_PARTIAL_FILE:
        return "the connection closed after " + std::to_string(r.received_) + " of " +
               (r.expected_ ? std::to_string(r.expected_) : std::string("?")) + " bytes (body cut short)";
      case CURLE_FILESIZE_EXCEEDED: return "the body is larger than the limit of " + sizeText(t.limits.maxBodyBytes);
      case CURLE_WRITE_ERROR:
        if (t.writeFailure == "http") return "the server answered HTTP " + std::to_string(r.responseCode_);
        return t.writeFailure.empty() ? detail : t.writeFailure;
      case CURLE_PEER_FAILED_VERIFICATION: return "the server's TLS certificate could not be verified (" + detail + ")";
      case CURLE_SSL_CONNECT_ERROR: return "the TLS handshake failed (" + detail + ")";
      case CURLE_GOT_NOTHING: return "the server closed the connection without an answer";
      case CURLE_RECV_ERROR: return "the connection failed while receiving (" + detail + ")";
      case CURLE_SEND_ERROR: return "the connection failed while sending (" + detail + ")";
      default: return detail;
    }
  }

  void complete(WebRequest& r, CURLcode result) {
    WebRequest::Transfer& t = *r.transfer_;
    long code = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
    r.responseCode_ = code;
    char* type = nullptr;
    curl_easy_getinfo(t.easy, CURLINFO_CONTENT_TYPE, &type);
    if (type) r.contentType_ = type;
    std::string error;
    if (result != CURLE_OK) {
      error = describe(r, result);
    } else if (code < 200 || code >= 300) {
      error = "the server answered HTTP " + std::to_string(code);
    } else if (t.out) {
      const bool flushed = std::fflush(t.out) == 0;
      const bool closed = std::fclose(t.out) == 0;
      t.out = nullptr;
      std::error_code ec;
      if (!flushed || !closed) {
        error = "cannot write " + t.part.string();
      } else {
        std::filesystem::rename(t.part, r.file_, ec);
        if (ec)
          error = "cannot rename " + t.part.string() + " to " + r.file_.string() + " (" + ec.message() + ")";
        else
          t.part.clear();  // now the file itself: keep it
      }
    }
    detach(&r);
    r.finish(error.empty() ? std::string() : r.url_ + ": " + error);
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

float WebRequest::progress() const {
  if (done_ && error_.empty()) return 1.0f;
  if (expected_ == 0) return 0.0f;
  return static_cast<float>(std::min(1.0, static_cast<double>(received_) / static_cast<double>(expected_)));
}

void WebRequest::finish(std::string error) {
  error_ = std::move(error);
  if (!error_.empty()) {
    data_.clear();
    data_.shrink_to_fit();
  }
  if (transfer_) transfer_->release();  // deletes a leftover .part file
  transfer_.reset();
  done_ = true;
}

void WebRequest::abort() {
  if (done_) return;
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
  r->transfer_ = std::make_unique<Transfer>();
  Transfer& t = *r->transfer_;
  t.limits = client.limits;
  if (!r->file_.empty()) {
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
  curl_easy_setopt(e, CURLOPT_PRIVATE, r.get());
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
  curl_easy_setopt(e, CURLOPT_WRITEDATA, r.get());
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, r.get());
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
  if (curl_multi_add_handle(client.multi, e) != CURLM_OK) {
    r->finish(r->url_ + ": cannot start a transfer");
    return r;
  }
  client.active.push_back(r);
  return r;
}

bool WebRequestAwaiter::await_ready() const noexcept { return !request || request->isDone(); }

void WebRequestAwaiter::await_suspend(Task::Handle h) noexcept {
  // A request that is gone has nothing left to wait for.
  UntilAwaiter inner{[weak = request->weak_from_this()] {
    auto r = weak.lock();
    return !r || r->isDone();
  }};
  inner.await_suspend(h);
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
