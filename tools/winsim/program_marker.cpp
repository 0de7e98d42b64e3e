/*
 * Writes and reads the small text files that act as installed programs: a fixed first line, then
 * an "image: " line with the name. The reader tells markers from other files by that first line,
 * so both functions must agree on it.
 */
#include "winsim/program_marker.h"

#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "platform/file_io.h"

namespace winsim {

namespace fs = std::filesystem;

void write_program_marker(const std::string& host_file, const std::string& image_name) {
    std::error_code ec;
    fs::create_directories(fs::path(host_file).parent_path(), ec);
    if (ec) throw std::runtime_error("cannot create the folder of " + host_file + ": " + ec.message());
    const std::string text = std::string(kProgramMarkerHead) + "\nimage: " + image_name + "\n";
    if (zorv::Status saved = zorv::save_file_atomically(host_file, text); !saved)
        throw std::runtime_error(zorv::cannot_write_text(host_file, saved.error()));
}

std::optional<std::string> program_marker_image(const std::string& host_file) {
    std::string text;
    if (!zorv::read_file(host_file, text)) return std::nullopt;
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kProgramMarkerHead) return std::nullopt;
    // Lines without the prefix are passed over, and so is an "image: " line with no name after its
    // 7 characters.
    while (std::getline(in, line))
        if (line.rfind("image: ", 0) == 0 && line.size() > 7) return line.substr(7);
    return std::nullopt;
}

}  // namespace winsim
