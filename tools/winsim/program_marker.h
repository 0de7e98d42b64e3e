// Installed programs on the simulated drive are small marker files: a
// "RuneLite.exe" there is a text file naming the image of the stand-in
// client that starting it runs.
#pragma once

#include <optional>
#include <string>

namespace winsim {

inline constexpr const char* kProgramMarkerHead = "winsim program stand-in";

// Writes the marker to host_file (creating its folders); throws on failure.
void write_program_marker(const std::string& host_file, const std::string& image_name);
// The image a marker names; nullopt when host_file is not a marker.
std::optional<std::string> program_marker_image(const std::string& host_file);

}  // namespace winsim
