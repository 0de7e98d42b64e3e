// The host's part of replacing a file: writing a new file through to the
// disk and renaming it over another. One backend per host family
// (posix/file_sync_posix.cpp, win32/file_sync_win32.cpp); used by file_io.
#pragma once

#include <filesystem>
#include <string>

namespace zorv::file_sync {

// Creates file (which must not exist yet), writes bytes into it and flushes
// it to the disk. Returns the system's reason on failure, "" on success; on
// failure the file may exist and is the caller's to remove.
std::string write_new_file(const std::filesystem::path& file, const std::string& bytes);

// Flushes the content of an existing file to the disk; "" or the reason.
std::string flush_file(const std::filesystem::path& file);

// Renames from over to, replacing it, and makes the rename itself durable
// as far as the host allows; "" or the reason.
std::string replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace zorv::file_sync
