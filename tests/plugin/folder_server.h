#pragma once
// A loopback HTTP server that serves a folder, as a static web server serves the content
// folder, and counts the requests it answered.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace plugin_test {

// Serves a folder on a loopback port and counts the requests.
class FolderServer {
 public:
  explicit FolderServer(const std::filesystem::path& root) {
    server_.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
      ++hits_;
      return httplib::Server::HandlerResponse::Unhandled;
    });
    server_.set_mount_point("/", root.string());
    server_.set_keep_alive_timeout(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FolderServer() {
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int hits() const { return hits_; }

 private:
  httplib::Server server_;
  std::thread thread_;
  std::atomic<int> hits_{0};
  int port_ = 0;
};

}  // namespace plugin_test
