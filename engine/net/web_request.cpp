#include "engine/net/web_request.h"

#include <fstream>
#include <iterator>

#include "engine/core/paths.h"

namespace stage {

namespace {
constexpr std::size_t kMaxBody = 64u << 20;  // a bound on what one request may hold
}

std::shared_ptr<WebRequest> WebRequest::get(std::string url) {
  auto r = std::make_shared<WebRequest>();
  r->url_ = std::move(url);
  r->done_ = true;
  auto path = fileUrlToPath(r->url_);
  if (!path) {
    r->error_ = "unsupported address (only file:// addresses can be fetched in this build): " + r->url_;
    return r;
  }
  std::ifstream in(*path, std::ios::binary);
  if (!in) {
    r->error_ = "cannot read " + path->string();
    return r;
  }
  std::vector<std::uint8_t> body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (body.size() > kMaxBody) {
    r->error_ = "the body of " + r->url_ + " is larger than the limit";
    return r;
  }
  r->data_ = std::move(body);
  return r;
}

}  // namespace stage
