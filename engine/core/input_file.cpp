#include "engine/core/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <system_error>

namespace stage::infile {
namespace {

std::string errnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

std::string kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "is a folder";
  if (S_ISFIFO(mode)) return "is a pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
  if (S_ISSOCK(mode)) return "is a socket";
  return "is not a regular file";
}

std::string sizeText(std::size_t bytes) {
  if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

bool readFile(const std::filesystem::path& file, std::string& text, std::string& why, std::size_t maxBytes) {
  text.clear();
  // Non-blocking, so that opening a pipe does not wait for a writer; the type is checked on
  // the open file, so it cannot change between the check and the read.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    why = errno == EISDIR ? "is a folder" : errnoText(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    why = errnoText(errno);
    ::close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    why = kindOf(st.st_mode);
    ::close(fd);
    return false;
  }
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    why = "is larger than " + sizeText(maxBytes);
    ::close(fd);
    return false;
  }
  text.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = errnoText(errno);
      ::close(fd);
      text.clear();
      return false;
    }
    if (n == 0) break;
    if (text.size() + static_cast<std::size_t>(n) > maxBytes) {  // grew while being read
      why = "is larger than " + sizeText(maxBytes);
      ::close(fd);
      text.clear();
      return false;
    }
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

bool skipByteOrderMark(std::string_view& text) {
  if (!text.starts_with("\xEF\xBB\xBF")) return false;
  text.remove_prefix(3);
  return true;
}

int jsonDepth(std::string_view text, int limit) {
  int depth = 0, deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      if (deepest > limit) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

bool parseJson(std::string_view text, nlohmann::json& out, std::string& why, int maxDepth) {
  if (jsonDepth(text, maxDepth) > maxDepth) {
    why = "nested deeper than " + std::to_string(maxDepth) + " levels";
    out = nullptr;
    return false;
  }
  // what() starts with a "[json.exception.parse_error.101] " tag.
  auto detail = [](const std::exception& e) {
    std::string d = e.what();
    const std::size_t tag = d.find("] ");
    if (d.starts_with('[') && tag != std::string::npos) d.erase(0, tag + 2);
    return d;
  };
  try {
    out = nlohmann::json::parse(text);
    return true;
  } catch (const nlohmann::json::parse_error& e) {
    why = "not valid JSON at byte " + std::to_string(e.byte) + ": " + detail(e);
  } catch (const nlohmann::json::exception& e) {
    why = "not valid JSON: " + detail(e);
  } catch (const std::exception& e) {
    why = std::string("not readable as JSON: ") + e.what();
  }
  out = nullptr;
  return false;
}

}  // namespace stage::infile
