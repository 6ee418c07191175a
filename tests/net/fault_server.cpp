#include "tests/net/fault_server.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/render/texture.h"

namespace stagetest {

namespace {

std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 251);
  return s;
}

// A 3x2 PNG: red, green, blue over white, black, transparent.
std::string makePng() {
  stage::Texture t(3, 2, "fault");
  const stage::Color colors[6] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 0}};
  for (std::size_t i = 0; i < 6; ++i) {
    const float v[4] = {colors[i].r, colors[i].g, colors[i].b, colors[i].a};
    for (std::size_t c = 0; c < 4; ++c) t.pixels()[i * 4 + c] = static_cast<std::uint8_t>(v[c] * 255);
  }
  const auto file = std::filesystem::temp_directory_path() / ("fault-" + std::to_string(::getpid()) + ".png");
  std::string error;
  t.savePng(file, error);
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(file);
  return bytes;
}

}  // namespace

FaultServer::FaultServer() {
  using httplib::Request;
  using httplib::Response;
  auto sleepUnlessStopping = [this](int ms) {
    for (int i = 0; i < ms / 10 && !stopping_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  server_.set_pre_routing_handler([this](const Request&, Response&) {
    ++hits_;
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server_.Get(R"(/bytes/(\d+))", [](const Request& req, Response& res) {
    res.set_content(pattern(std::stoul(req.matches[1])), "application/octet-stream");
  });
  server_.Get("/text", [](const Request&, Response& res) { res.set_content("hello", "text/plain"); });
  server_.Get("/image.png", [png = makePng()](const Request&, Response& res) {
    res.set_content(png, "image/png");
  });
  server_.Get(R"(/status/(\d+))", [](const Request& req, Response& res) {
    res.status = std::stoi(req.matches[1]);
    res.set_content("error page", "text/plain");
  });
  server_.Get("/hang", [this, sleepUnlessStopping](const Request&, Response& res) {
    while (!stopping_) sleepUnlessStopping(100);
    res.set_content("late", "text/plain");
  });
  server_.Get("/trickle", [sleepUnlessStopping](const Request&, Response& res) {
    res.set_content_provider(1000, "application/octet-stream",
                             [sleepUnlessStopping](std::size_t, std::size_t, httplib::DataSink& sink) {
                               sink.write("x", 1);
                               sleepUnlessStopping(1500);
                               return true;
                             });
  });
  server_.Get("/cut", [](const Request&, Response& res) {
    res.set_content_provider(1000, "application/octet-stream", [](std::size_t, std::size_t, httplib::DataSink& sink) {
      const std::string part = pattern(400);
      sink.write(part.data(), part.size());
      return false;  // closes the connection 600 bytes short
    });
  });
  server_.Get("/loop", [](const Request&, Response& res) { res.set_redirect("/loop"); });
  server_.Get(R"(/chain/(\d+))", [](const Request& req, Response& res) {
    const int n = std::stoi(req.matches[1]);
    res.set_redirect(n <= 1 ? std::string("/text") : "/chain/" + std::to_string(n - 1));
  });
  server_.Get("/tofile", [](const Request&, Response& res) { res.set_redirect("file:///etc/hostname"); });
  server_.Get(R"(/big/(\d+))", [](const Request& req, Response& res) {
    res.set_content(pattern(std::stoul(req.matches[1])), "application/octet-stream");
  });
  server_.Get(R"(/bigchunked/(\d+))", [](const Request& req, Response& res) {
    const std::size_t total = std::stoul(req.matches[1]);
    res.set_chunked_content_provider("application/octet-stream",
                                     [total](std::size_t offset, httplib::DataSink& sink) {
                                       if (offset >= total) {
                                         sink.done();
                                         return true;
                                       }
                                       const std::string chunk = pattern(std::min<std::size_t>(65536, total - offset));
                                       return sink.write(chunk.data(), chunk.size());
                                     });
  });
  server_.Post("/echo", [](const Request& req, Response& res) {
    std::string out;
    for (const auto& [k, v] : req.params) out += k + "=" + v + "\n";
    res.set_content(out, "text/plain");
  });

  server_.set_keep_alive_timeout(1);  // stopping waits for idle kept-alive connections
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FaultServer::~FaultServer() {
  stopping_ = true;
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace stagetest
