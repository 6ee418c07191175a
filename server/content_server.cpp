#include "server/content_server.h"

#include <httplib.h>
#include <sqlite3.h>

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <fstream>
#include <map>

namespace rhymes_content {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxPost = 64 * 1024;

std::string nowUtc() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// A decoded request path may hold line breaks and other controls: never let it forge log lines.
std::string printable(std::string s) {
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return s;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string formDecode(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 &&
               hexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// "a=1&b=2" in the order sent.
std::vector<std::pair<std::string, std::string>> parseForm(const std::string& body) {
  std::vector<std::pair<std::string, std::string>> fields;
  std::size_t start = 0;
  while (start <= body.size()) {
    std::size_t amp = body.find('&', start);
    if (amp == std::string::npos) amp = body.size();
    const std::string pair = body.substr(start, amp - start);
    if (!pair.empty()) {
      const std::size_t eq = pair.find('=');
      fields.emplace_back(formDecode(pair.substr(0, eq)),
                          eq == std::string::npos ? std::string() : formDecode(pair.substr(eq + 1)));
    }
    start = amp + 1;
  }
  return fields;
}

bool exec(sqlite3* db, const char* sql, std::string& error) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) == SQLITE_OK) return true;
  error = msg ? msg : "unknown SQLite error";
  sqlite3_free(msg);
  return false;
}

std::string text(sqlite3_stmt* st, int col) {
  const unsigned char* p = sqlite3_column_text(st, col);
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(st, col)))
           : std::string();
}

}  // namespace

// ---- feedback store ----

bool FeedbackStore::open(const fs::path& file, std::string& error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    error = "cannot open the database " + file.string() + " (" + (db_ ? sqlite3_errmsg(db_) : "out of memory") + ")";
    sqlite3_close(db_);
    db_ = nullptr;
    return false;
  }
  sqlite3_busy_timeout(db_, 2000);
  if (!exec(db_,
            "CREATE TABLE IF NOT EXISTS feedback(id INTEGER PRIMARY KEY AUTOINCREMENT, received TEXT NOT NULL,"
            " path TEXT NOT NULL);"
            "CREATE TABLE IF NOT EXISTS feedback_field(feedback_id INTEGER NOT NULL REFERENCES feedback(id),"
            " position INTEGER NOT NULL, name TEXT NOT NULL, value TEXT NOT NULL);",
            error)) {
    error = "cannot prepare the database " + file.string() + " (" + error + ")";
    sqlite3_close(db_);
    db_ = nullptr;
    return false;
  }
  return true;
}

FeedbackStore::~FeedbackStore() {
  if (db_) sqlite3_close(db_);
}

bool FeedbackStore::add(const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields,
                        std::string& error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!db_) {
    error = "no database";
    return false;
  }
  if (!exec(db_, "BEGIN IMMEDIATE", error)) return false;
  bool ok = true;
  sqlite3_stmt* st = nullptr;
  const std::string received = nowUtc();
  ok = sqlite3_prepare_v2(db_, "INSERT INTO feedback(received, path) VALUES(?1, ?2)", -1, &st, nullptr) == SQLITE_OK;
  if (ok) {
    sqlite3_bind_text(st, 1, received.data(), static_cast<int>(received.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, path.data(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
    ok = sqlite3_step(st) == SQLITE_DONE;
  }
  sqlite3_finalize(st);
  const sqlite3_int64 id = sqlite3_last_insert_rowid(db_);
  st = nullptr;
  if (ok)
    ok = sqlite3_prepare_v2(db_, "INSERT INTO feedback_field(feedback_id, position, name, value) VALUES(?1, ?2, ?3, ?4)",
                            -1, &st, nullptr) == SQLITE_OK;
  for (std::size_t i = 0; ok && i < fields.size(); ++i) {
    sqlite3_reset(st);
    sqlite3_bind_int64(st, 1, id);
    sqlite3_bind_int64(st, 2, static_cast<sqlite3_int64>(i));
    sqlite3_bind_text(st, 3, fields[i].first.data(), static_cast<int>(fields[i].first.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 4, fields[i].second.data(), static_cast<int>(fields[i].second.size()), SQLITE_TRANSIENT);
    ok = sqlite3_step(st) == SQLITE_DONE;
  }
  sqlite3_finalize(st);
  if (!ok) {
    error = sqlite3_errmsg(db_);
    std::string ignored;
    exec(db_, "ROLLBACK", ignored);
    return false;
  }
  return exec(db_, "COMMIT", error);
}

std::vector<Feedback> FeedbackStore::list(std::string& error) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Feedback> out;
  if (!db_) {
    error = "no database";
    return out;
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_,
                         "SELECT f.id, f.received, f.path, x.name, x.value FROM feedback f"
                         " LEFT JOIN feedback_field x ON x.feedback_id = f.id ORDER BY f.id, x.position",
                         -1, &st, nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(db_);
    return out;
  }
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const long long id = sqlite3_column_int64(st, 0);
    if (out.empty() || out.back().id != id) out.push_back({id, text(st, 1), text(st, 2), {}});
    if (sqlite3_column_type(st, 3) != SQLITE_NULL) out.back().fields.emplace_back(text(st, 3), text(st, 4));
  }
  if (rc != SQLITE_DONE) error = sqlite3_errmsg(db_);
  sqlite3_finalize(st);
  return out;
}

// ---- files ----

std::string contentTypeFor(const fs::path& file) {
  static const std::map<std::string, std::string> types = {
      {".xml", "application/xml"},        {".json", "application/json"},
      {".txt", "text/plain; charset=utf-8"}, {".csv", "text/csv; charset=utf-8"},
      {".md", "text/markdown; charset=utf-8"},
      {".html", "text/html; charset=utf-8"}, {".png", "image/png"},
      {".jpg", "image/jpeg"},             {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},              {".mp4", "video/mp4"},
      {".webm", "video/webm"},            {".ogv", "video/ogg"},
      {".ogg", "audio/ogg"},              {".zip", "application/zip"},
      {".bundle", "application/zip"},
  };
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto it = types.find(ext);
  return it == types.end() ? "application/octet-stream" : it->second;
}

std::optional<fs::path> resolveInside(const fs::path& root, const std::string& requestPath, bool& refused) {
  refused = false;
  if (requestPath.empty() || requestPath[0] != '/' || requestPath.find('\0') != std::string::npos ||
      requestPath.find('\\') != std::string::npos) {
    refused = true;
    return std::nullopt;
  }
  fs::path rel;
  std::size_t start = 1;
  while (start <= requestPath.size()) {
    std::size_t slash = requestPath.find('/', start);
    if (slash == std::string::npos) slash = requestPath.size();
    const std::string part = requestPath.substr(start, slash - start);
    if (part == ".." || part == ".") {
      refused = true;
      return std::nullopt;
    }
    if (!part.empty()) rel /= part;
    start = slash + 1;
  }
  std::error_code ec;
  const fs::path base = fs::canonical(root, ec);
  if (ec) return std::nullopt;
  fs::path p = base / rel;
  if (fs::is_directory(p, ec)) p /= "index.html";
  if (!fs::is_regular_file(p, ec)) return std::nullopt;
  // A symbolic link inside the folder may point anywhere: follow it and look where it lands.
  const fs::path real = fs::canonical(p, ec);
  if (ec) return std::nullopt;
  const auto [mismatch, _] = std::mismatch(base.begin(), base.end(), real.begin(), real.end());
  if (mismatch != base.end()) {
    refused = true;
    return std::nullopt;
  }
  return real;
}

// ---- server ----

ContentServer::ContentServer() = default;

ContentServer::~ContentServer() { stop(); }

std::string ContentServer::url(const std::string& path) const {
  return "http://" + host_ + ":" + std::to_string(port_) + path;
}

bool ContentServer::prepare(const fs::path& root, const fs::path& db, const std::string& host, int port,
                            std::string& error) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    error = "the content folder " + root.string() + " does not exist";
    return false;
  }
  root_ = fs::canonical(root, ec);
  if (!store_.open(db, error)) return false;
  host_ = host;
  server_ = std::make_unique<httplib::Server>();
  httplib::Server& s = *server_;
  s.set_payload_max_length(kMaxPost);
  s.set_keep_alive_timeout(2);
  // Address reuse only: the library's default also shares the port with a second server.
  // No Nagle delay: headers and body go out in separate writes (accepted sockets inherit it).
  s.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  });
  // Each request's line is written before its answer goes out (the library's logger would run
  // after it), so a client holding an answer always finds the line.
  s.set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (log_) log_(req.method + " " + printable(req.path) + " " + std::to_string(res.status));
  });

  s.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    bool refused = false;
    const auto file = resolveInside(root_, req.path, refused);
    if (!file) {
      res.status = refused ? 403 : 404;
      res.set_content(refused ? "refused: the path leaves the content folder\n" : "not found\n",
                      "text/plain; charset=utf-8");
      return;
    }
    std::error_code e;
    const auto size = fs::file_size(*file, e);
    auto in = std::make_shared<std::ifstream>(*file, std::ios::binary);
    if (e || !*in) {
      res.status = 500;
      res.set_content("cannot read the file\n", "text/plain; charset=utf-8");
      return;
    }
    res.set_content_provider(static_cast<std::size_t>(size), contentTypeFor(*file),
                             [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               char buf[64 * 1024];
                               in->clear();
                               in->seekg(static_cast<std::streamoff>(offset));
                               in->read(buf, static_cast<std::streamsize>(std::min(length, sizeof buf)));
                               const std::streamsize n = in->gcount();
                               if (n <= 0) return false;  // the file shrank under us: cut the answer
                               return sink.write(buf, static_cast<std::size_t>(n));
                             });
  });

  s.Post(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    std::vector<std::pair<std::string, std::string>> fields;
    const std::string type = req.get_header_value("Content-Type");
    if (req.is_multipart_form_data()) {
      for (const auto& [name, part] : req.files) fields.emplace_back(name, part.content);
    } else if (type.empty() || type.rfind("application/x-www-form-urlencoded", 0) == 0) {
      fields = parseForm(req.body);
    } else {
      res.status = 415;
      res.set_content("send a form (application/x-www-form-urlencoded or multipart/form-data)\n",
                      "text/plain; charset=utf-8");
      return;
    }
    std::string err;
    if (!store_.add(req.path, fields, err)) {
      if (log_) log_("cannot store a post to " + printable(req.path) + ": " + err);
      res.status = 500;
      res.set_content("cannot store the post\n", "text/plain; charset=utf-8");
      return;
    }
    res.set_content("ok\n", "text/plain; charset=utf-8");
  });

  if (port == 0) {
    port_ = s.bind_to_any_port(host);
  } else {
    port_ = s.bind_to_port(host, port) ? port : -1;
  }
  if (port_ <= 0) {
    error = "cannot listen on " + host + ":" + std::to_string(port);
    server_.reset();
    return false;
  }
  return true;
}

bool ContentServer::start(const fs::path& root, const fs::path& db, const std::string& host, int port,
                          std::string& error) {
  if (!prepare(root, db, host, port, error)) return false;
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

bool ContentServer::run(const fs::path& root, const fs::path& db, const std::string& host, int port, std::string& error,
                        const std::function<void(int)>& listening) {
  if (!prepare(root, db, host, port, error)) return false;
  if (listening) listening(port_);
  return server_->listen_after_bind();
}

void ContentServer::stop() {
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace rhymes_content
