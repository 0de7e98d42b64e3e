// Whole-file reads and atomic replacement of the files the program owns.
#pragma once

#include <filesystem>
#include <string>

namespace zorv {

// Writes bytes to path through a temporary file in the same folder that is
// then renamed over the old file, so no reader ever sees half a file.
// Throws std::runtime_error on failure.
void write_file_atomically(const std::filesystem::path& path, const std::string& bytes);

// Copies from to to through a temporary file beside to, giving the copy the
// source's modification time, then renames it over to. Throws
// std::runtime_error on failure; to is then left as it was.
void copy_file_atomically(const std::filesystem::path& from, const std::filesystem::path& to);

// Reads a whole file into out; false when it cannot be opened or read.
bool read_file(const std::filesystem::path& path, std::string& out);

}  // namespace zorv
