// Whole-file reads and atomic replacement of the files the program owns.
#pragma once

#include <filesystem>
#include <string>

namespace zorv {

// Writes bytes to path through a temporary file in the same folder that is
// then renamed over the old file, so no reader ever sees half a file.
// Throws std::runtime_error on failure.
void write_file_atomically(const std::filesystem::path& path, const std::string& bytes);

// Reads a whole file into out; false when it cannot be opened or read.
bool read_file(const std::filesystem::path& path, std::string& out);

}  // namespace zorv
