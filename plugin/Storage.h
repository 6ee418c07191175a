#pragma once
// Files that outside input names inside the app's persistent folder: refused when the name
// would leave the folder, written whole or not at all.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace TorvaPlugin::Storage {

// Why a relative path from outside may not be used under a folder; nullopt when it may.
// Refused: empty, NUL, absolute ("/a", "\a"), a drive or scheme prefix ("C:x"), a ".." part.
std::optional<std::string> unsafeReason(std::string_view relative);

// base / relative when the path stays inside base; otherwise nullopt and an error line
// naming `what` (the operation that refused it).
std::optional<std::filesystem::path> inside(const std::filesystem::path& base, std::string_view relative,
                                            std::string_view what);

// A bundle or file name: one path part, no separators. Logs and returns false otherwise.
bool isPlainName(std::string_view name, std::string_view what);

// Replaces `file` with the bytes: they go to a temporary file beside it, are synced and renamed
// over it, so the file is always the old copy or the new one. The folder must exist.
// false with `error` set on any failure; the temporary file is removed.
bool writeAtomically(const std::filesystem::path& file, const std::uint8_t* data, std::size_t size,
                     std::string& error);

// A temporary name beside `file` for a write that is renamed into place when complete.
std::filesystem::path asideName(const std::filesystem::path& file);

}  // namespace TorvaPlugin::Storage
