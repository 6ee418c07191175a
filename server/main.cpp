// rhymes-content: serves a content folder over HTTP and stores form posts in SQLite.
//   rhymes-content --root DIR --port N --db FILE [--host ADDR] [--quiet]
//   rhymes-content --db FILE --list-feedback
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "server/content_server.h"

namespace {

const char* kUsage =
    "usage: rhymes-content --root DIR --port N --db FILE [--host ADDR] [--quiet]\n"
    "       rhymes-content --db FILE --list-feedback\n"
    "Serves DIR read-only on http://ADDR:N (ADDR 127.0.0.1 unless given; N 0 picks a free port)\n"
    "and stores every form POST with all its fields in the SQLite file FILE.\n";

}  // namespace

int main(int argc, char** argv) {
  std::string root, db, host = "127.0.0.1";
  int port = -1;
  bool list = false, quiet = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--root" && value(root)) continue;
    if (a == "--db" && value(db)) continue;
    if (a == "--host" && value(host)) continue;
    if (a == "--port" && value(v)) {
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      if (end == v.c_str() || *end || n < 0 || n > 65535) {
        std::cerr << "rhymes-content: --port takes 0..65535, not '" << v << "'\n";
        return 2;
      }
      port = static_cast<int>(n);
      continue;
    }
    if (a == "--list-feedback") { list = true; continue; }
    if (a == "--quiet") { quiet = true; continue; }
    if (a == "--help" || a == "-h") { std::cout << kUsage; return 0; }
    std::cerr << "rhymes-content: unknown or incomplete option '" << a << "'\n" << kUsage;
    return 2;
  }
  if (db.empty() || (!list && (root.empty() || port < 0))) {
    std::cerr << kUsage;
    return 2;
  }

  std::string error;
  if (list) {
    rhymes_content::FeedbackStore store;
    if (!store.open(db, error)) {
      std::cerr << "rhymes-content: " << error << "\n";
      return 1;
    }
    const auto all = store.list(error);
    if (!error.empty()) {
      std::cerr << "rhymes-content: " << error << "\n";
      return 1;
    }
    for (const auto& f : all) {
      std::cout << "#" << f.id << " " << f.received << " " << f.path << "\n";
      for (const auto& [name, value] : f.fields) std::cout << "  " << name << ": " << value << "\n";
    }
    std::cout << all.size() << " feedback post" << (all.size() == 1 ? "" : "s") << "\n";
    return 0;
  }

  // Ctrl-C and SIGTERM stop the server cleanly: a thread waits for them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  rhymes_content::ContentServer server;
  if (!quiet) server.setLog([](const std::string& line) { std::cerr << "rhymes-content: " << line << "\n"; });
  std::thread waiter([&] {
    int sig = 0;
    sigwait(&signals, &sig);
    server.stop();
  });
  const bool ok = server.run(root, db, host, port, error, [&](int p) {
    std::cout << "rhymes-content: serving " << root << " on http://" << host << ":" << p << "/\n" << std::flush;
  });
  if (!ok && !error.empty()) {
    std::cerr << "rhymes-content: " << error << "\n";
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    return 1;
  }
  if (waiter.joinable()) {
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
  }
  return 0;
}
