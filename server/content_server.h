#pragma once
// The content server: serves one folder (catalogues, pictures, videos, bundles) read-only,
// streamed from disk, and stores form posts (feedback) in SQLite.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct sqlite3;
namespace httplib {
class Server;
}

namespace rhymes_content {

// One stored form post.
struct Feedback {
  long long id = 0;
  std::string received;  // UTC, 2027-01-01T12:00:00Z
  std::string path;      // the address it was posted to
  std::vector<std::pair<std::string, std::string>> fields;  // in the order sent
};

// The feedback store: one SQLite file, statements with bound parameters only.
class FeedbackStore {
 public:
  // Opens or creates the file and its tables; false with error set on failure.
  bool open(const std::filesystem::path& file, std::string& error);
  ~FeedbackStore();
  bool add(const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields,
           std::string& error);
  std::vector<Feedback> list(std::string& error);

 private:
  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

// The MIME type served for a file name ("application/octet-stream" when unknown).
std::string contentTypeFor(const std::filesystem::path& file);

// The file under root that the request path names, or nullopt when it would leave root
// (dot-dot segments, a NUL, a backslash, a symbolic link pointing out) or names no file.
// `refused` is set when the path was refused rather than missing.
std::optional<std::filesystem::path> resolveInside(const std::filesystem::path& root, const std::string& requestPath,
                                                   bool& refused);

class ContentServer {
 public:
  ContentServer();
  ~ContentServer();

  // Starts serving `root` on host:port (0: any free port) on threads of its own; false with
  // error set when the folder, the database or the port cannot be used.
  bool start(const std::filesystem::path& root, const std::filesystem::path& db, const std::string& host, int port,
             std::string& error);
  // Serves on the calling thread until stop() (from another thread); start() must not run.
  bool run(const std::filesystem::path& root, const std::filesystem::path& db, const std::string& host, int port,
           std::string& error, const std::function<void(int port)>& listening);
  void stop();
  int port() const { return port_; }
  std::string url(const std::string& path = "/") const;
  // Request lines go here (none by default), each before its answer is sent.
  void setLog(std::function<void(const std::string&)> log) { log_ = std::move(log); }

 private:
  bool prepare(const std::filesystem::path& root, const std::filesystem::path& db, const std::string& host, int port,
               std::string& error);
  std::unique_ptr<httplib::Server> server_;
  FeedbackStore store_;
  std::filesystem::path root_;
  std::thread thread_;
  std::string host_;
  int port_ = 0;
  std::function<void(const std::string&)> log_;
};

}  // namespace rhymes_content
