// zorv_settings.json of the installation: any content gives settings.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/app_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zorv::parse_install_settings(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
