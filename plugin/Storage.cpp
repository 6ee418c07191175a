#include "plugin/Storage.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "engine/core/log.h"

namespace TorvaPlugin::Storage {

namespace fs = std::filesystem;

std::optional<std::string> unsafeReason(std::string_view p) {
  if (p.empty()) return "it is empty";
  if (p.find('\0') != std::string_view::npos) return "it holds a NUL character";
  if (p.front() == '/' || p.front() == '\\') return "it is absolute";
  if (p.find(':') != std::string_view::npos) return "it names a drive or a scheme";
  std::size_t start = 0;
  while (start <= p.size()) {
    std::size_t end = p.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = p.size();
    if (p.substr(start, end - start) == "..") return "it climbs out with \"..\"";
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<fs::path> inside(const fs::path& base, std::string_view relative, std::string_view what) {
  if (auto reason = unsafeReason(relative)) {
    std::string shown;
    for (char ch : relative) shown += ch == '\0' ? std::string("\\0") : std::string(1, ch);
    stage::logError(std::string(what) + ": refused the path '" + shown + "': " + *reason);
    return std::nullopt;
  }
  return base / fs::path(std::string(relative));
}

bool isPlainName(std::string_view name, std::string_view what) {
  std::optional<std::string> reason = unsafeReason(name);
  if (!reason && (name.find_first_of("/\\") != std::string_view::npos || name == "."))
    reason = "it is not a plain file name";
  if (!reason) return true;
  std::string shown;
  for (char ch : name) shown += ch == '\0' ? std::string("\\0") : std::string(1, ch);
  stage::logError(std::string(what) + ": refused the name '" + shown + "': " + *reason);
  return false;
}

fs::path asideName(const fs::path& file) {
  static std::atomic<unsigned> counter{0};
  return file.parent_path() /
         ("." + file.filename().string() + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
}

bool writeAtomically(const fs::path& file, const std::uint8_t* data, std::size_t size, std::string& error) {
  const fs::path tmp = asideName(file);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot create " + tmp.string() + ": " + std::strerror(errno);
    return false;
  }
  auto fail = [&](std::string what) {
    error = std::move(what);
    ::close(fd);
    std::error_code ec;
    fs::remove(tmp, ec);
    return false;
  };
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("cannot write " + tmp.string() + ": " + std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail("cannot sync " + tmp.string() + ": " + std::strerror(errno));
  if (::close(fd) != 0) {
    fd = -1;
    error = "cannot close " + tmp.string() + ": " + std::strerror(errno);
    std::error_code ec;
    fs::remove(tmp, ec);
    return false;
  }
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    error = "cannot rename " + tmp.string() + " to " + file.string() + ": " + std::strerror(errno);
    std::error_code ec;
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

}  // namespace TorvaPlugin::Storage
