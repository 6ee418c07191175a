#include "engine/net/web_request.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/net/net_module.h"
#include "engine/platform/module.h"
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

// Percent-encodes all but the unreserved characters, for a form body.
std::string formEscape(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

void removeQuietly(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::remove(p, ec);
}

}  // namespace

// The module's client once the first http(s) request loads it, and the requests whose
// transfers run there.
struct NetClient {
  NetLimits limits;
  // Caller's thread only.
  std::vector<std::shared_ptr<WebRequest>> active;
  const World* lastWorld = nullptr;
  std::int64_t lastFrame = -1;
  bool loadTried = false;
  std::string unavailable;  // why there is no transport
  std::unique_ptr<NetTransport> transport;

  ~NetClient() {
    transport.reset();  // ends the transfer thread, which drops what still runs
    for (auto& r : active) {
      r->transfer_.reset();
      r->done_ = true;
      r->error_ = r->url_ + ": aborted";
    }
    active.clear();
  }

  static NetClient& instance() {
    static NetClient client;
    return client;
  }

  // The transport, loaded on first use; null with unavailable set when its module cannot load
  // (said once in the log; requests then fail as with no network).
  NetTransport* load() {
    if (loadTried) return transport.get();
    loadTried = true;
    std::string why;
    if (auto entry = reinterpret_cast<NetModuleEntry>(loadModuleEntry(kNetModuleFile, kNetModuleEntry, why))) {
      const NetModule* module = entry();
      if (module && module->version == kNetModuleVersion)
        transport = module->create(why);
      else
        why = std::string(kNetModuleFile) + " is of another build";
    }
    if (!transport) {
      logWarning("Net: cannot load the transfer module: " + why);
      unavailable = "no network (the transfer module cannot load)";
    }
    return transport.get();
  }

  void detach(WebRequest* r) {
    auto it = std::find_if(active.begin(), active.end(), [r](const auto& p) { return p.get() == r; });
    if (it != active.end()) active.erase(it);  // the caller still holds the request
  }

  // Hands finished transfers to their requests.
  void poll() {
    if (active.empty() || !transport) return;
    std::vector<std::shared_ptr<NetTransfer>> done;
    transport->takeFinished(done);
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

void WebRequest::deliver(NetTransfer& t) {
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
    if (NetClient::instance().transport) NetClient::instance().transport->wake();
  }
  NetClient::instance().detach(this);
  finish(url_ + ": aborted");
}

std::shared_ptr<Texture> WebRequest::texture(std::string& error) const {
  if (!done_ || !error_.empty()) {
    error = done_ ? error_ : url_ + ": not done";
    return nullptr;
  }
  // The encoded bytes are kept with it: its pixels need not be held once drawn.
  return Texture::decodeKeeping(data_, url_, error);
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
  // Two transfers into one part file would interleave their bytes.
  if (!r->file_.empty())
    for (const auto& other : client.active)
      if (!other->file_.empty() && other->file_.lexically_normal() == r->file_.lexically_normal()) {
        r->finish(r->url_ + ": another download to " + r->file_.string() + " is running");
        return r;
      }
  NetTransport* transport = client.load();
  if (!transport) {
    r->finish(r->url_ + ": " + client.unavailable);
    return r;
  }
  auto t = std::make_shared<NetTransfer>();
  t->url = r->url_;
  t->limits = client.limits;
  t->file = r->file_;
  if (!r->file_.empty()) {
    t->part = partPath(r->file_);
    t->out = std::fopen(t->part.c_str(), "wb");
    if (!t->out) {
      const std::string why = std::strerror(errno);
      t->part.clear();  // not ours to delete
      r->finish(r->url_ + ": cannot write " + partPath(r->file_).string() + " (" + why + ")");
      return r;
    }
  }
  if (method == Method::Post) {
    t->post = true;
    for (const FormField& f : fields) {
      if (!t->postBody.empty()) t->postBody += '&';
      t->postBody += formEscape(f.name) + '=' + formEscape(f.value);
    }
  }
  if (!transport->submit(t)) {
    r->finish(r->url_ + ": " + t->error);
    return r;
  }
  r->transfer_ = std::move(t);
  client.active.push_back(r);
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
