#pragma once
// Between WebRequest and the transfer module (libstage_net_curl.so), loaded with the first http
// or https request so that offline runs never read libcurl and the TLS, Kerberos and LDAP
// libraries behind it. The module runs every transfer on one thread of its own; WebRequest
// sets a transfer up, submits it and takes it back once it has ended. Both sides are built
// together; the version number refuses a module of another build.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace stage {

inline constexpr int kNetModuleVersion = 1;
inline constexpr const char* kNetModuleFile = "libstage_net_curl.so";
inline constexpr const char* kNetModuleEntry = "stage_net_module";

// Limits that every request obeys; process-wide, read when a request starts.
struct NetLimits {
  long connectTimeoutSeconds = 10;       // no connection within this: failure
  long lowSpeedBytesPerSecond = 1;       // slower than this ...
  long lowSpeedSeconds = 15;             // ... for this long: failure
  std::uint64_t maxBodyBytes = 64u << 20;  // a larger body (in memory or to a file): failure
  long maxRedirects = 5;                 // redirects only to http and https
};

// One transfer. Set up on the caller's thread, then the module's until it is handed back as
// finished; the request keeps a reference to read progress meanwhile.
struct NetTransfer {
  // The request, fixed before it is submitted.
  std::string url;
  bool post = false;
  std::string postBody;  // application/x-www-form-urlencoded
  NetLimits limits;
  std::FILE* out = nullptr;         // a download's part file; null: the body is kept in memory
  std::filesystem::path part, file;  // part is renamed over file once the body is whole
  // Progress, written by the transfer thread.
  std::atomic<std::uint64_t> received{0}, expected{0};
  std::atomic<bool> cancelled{false};
  // Results, written by the transfer thread before it hands the transfer back: on failure
  // error says why, body is empty and the part file is gone.
  std::vector<std::uint8_t> body;
  std::string error, contentType;
  long code = 0;

  NetTransfer() = default;
  NetTransfer(const NetTransfer&) = delete;
  NetTransfer& operator=(const NetTransfer&) = delete;
  ~NetTransfer() { closeFile(); }

  // Closes the part file and deletes it (a failed or abandoned download leaves nothing).
  void closeFile() {
    if (out) std::fclose(out);
    out = nullptr;
    if (!part.empty()) {
      std::error_code ec;
      std::filesystem::remove(part, ec);
    }
    part.clear();
  }
};

// The module's client, one per process.
class NetTransport {
 public:
  virtual ~NetTransport() = default;
  // Starts the transfer; false with t->error set when it cannot (it is then not handed back).
  virtual bool submit(const std::shared_ptr<NetTransfer>& t) = 0;
  // Appends the transfers that ended since the last call; cheap when none did.
  virtual void takeFinished(std::vector<std::shared_ptr<NetTransfer>>& done) = 0;
  // Wakes the transfer thread, which drops cancelled transfers (and their part files).
  virtual void wake() = 0;
};

struct NetModule {
  int version = kNetModuleVersion;
  // The client, or null with why set.
  std::unique_ptr<NetTransport> (*create)(std::string& why) = nullptr;
};

using NetModuleEntry = const NetModule* (*)();

}  // namespace stage
