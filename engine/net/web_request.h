#pragma once
// Requests polled from the frame loop. This build reads file:// addresses (the packaged
// assets reached as a URL); other schemes fail with an error text.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace stage {

class WebRequest {
 public:
  // Starts a GET of the address; the result is owned by the returned request.
  static std::shared_ptr<WebRequest> get(std::string url);

  bool isDone() const { return done_; }
  const std::string& url() const { return url_; }
  // Empty on success; on failure the body is empty (never a partial success).
  const std::string& error() const { return error_; }
  const std::vector<std::uint8_t>& data() const { return data_; }
  std::string text() const { return std::string(data_.begin(), data_.end()); }

 private:
  std::string url_, error_;
  std::vector<std::uint8_t> data_;
  bool done_ = false;
};

}  // namespace stage
