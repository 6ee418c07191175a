#pragma once
// A loopback HTTP server on a random port that misbehaves on request, for client tests:
//   /bytes/N          N bytes (pattern i % 251), with a length
//   /text             "hello"
//   /image.png        a 3x2 PNG
//   /status/N         status N, a short body
//   /hang             accepts, then sends nothing until the server stops
//   /trickle          declares 1000 bytes, sends one every 1.5 s
//   /cut              declares 1000 bytes, sends 400 and closes
//   /loop             redirects to itself
//   /chain/N          N redirects, then /text
//   /tofile           redirects to file:///etc/hostname
//   /big/N            N bytes with a length; /bigchunked/N the same without one
//   /echo             (POST) the form fields as "name=value" lines, in order
#include <atomic>
#include <string>
#include <thread>

#include <httplib.h>

namespace stagetest {

class FaultServer {
 public:
  FaultServer();
  ~FaultServer();
  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // Requests answered so far.
  int hits() const { return hits_.load(); }

 private:
  httplib::Server server_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> hits_{0};
  int port_ = 0;
};

}  // namespace stagetest
