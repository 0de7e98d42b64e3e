// accounts_types.json as it may be found: a lookup never fails, and a save
// either stores the entry (keeping a damaged store as a numbered copy) or
// reports that the store is not an object.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "accounts/account_types.h"

namespace {

const std::string& folder() {
    static const std::string dir = [] {
        auto p = std::filesystem::temp_directory_path() / ("zorv-fuzz-types-" + std::to_string(getpid()));
        std::filesystem::create_directories(p);
        return p.string();
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zorv::AccountTypeStore store(folder());
    {
        std::ofstream f(store.path(), std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // The copies a damaged store leaves go after each input, so every input
    // finds a free copy name.
    for (const auto& e : std::filesystem::directory_iterator(folder()))
        if (e.path().filename().string().rfind("accounts_types.json.damaged", 0) == 0) std::filesystem::remove(e.path());
    const std::string t = store.get_account_type("Bob");
    if (t != "Jagex" && t != "RuneLite") std::abort();
    try {
        store.save_account_type("Eve", "RuneLite");
    } catch (const std::runtime_error&) {
        return 0;  // valid JSON that is not an object: refused, left alone
    }
    if (store.get_account_type("Eve") != "RuneLite") std::abort();
    return 0;
}
