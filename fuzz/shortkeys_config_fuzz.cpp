// shortkeys.json as a user or another program may leave it: loading never
// fails, and load, save, load gives back the same configuration.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "addons/shortkeys_config.h"

namespace {

const std::string& folder() {
    // Built on the first call and reused for every later input. The process ID in the name keeps
    // fuzzers running side by side from overwriting each other's file.
    static const std::string dir = [] {
        auto p = std::filesystem::temp_directory_path() / ("zorv-fuzz-shortkeys-" + std::to_string(getpid()));
        std::filesystem::create_directories(p / "addons");
        return p.string();
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = folder();
    {
        // The inner scope closes the stream, so the bytes are on file before the load below reads
        // them.
        std::ofstream f(std::filesystem::path(dir) / "addons" / "shortkeys.json", std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const zorv::LoadResult first = zorv::load_shortkeys_checked(dir);
    if (first.unusable && first.data != zorv::default_old_schema()) std::abort();
    zorv::save_shortkeys(dir, first.data);
    const zorv::LoadResult second = zorv::load_shortkeys_checked(dir);
    // The first load may meet anything, but what save_shortkeys wrote must load as usable, without
    // the item_list flag and with equal data.
    if (second.unusable || second.item_list || second.data != first.data) std::abort();
    return 0;
}
