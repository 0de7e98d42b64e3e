// The output of the two listing scripts (Get-LocalUser, the Administrators
// members): parsing gives a result or a runtime_error, nothing else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "accounts/account_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        for (const auto& u : zorv::parse_user_listing(bytes))
            if (u.DisplayName.empty() && !u.Username.empty()) std::abort();
    } catch (const std::runtime_error&) {
    }
    try {
        zorv::parse_admin_listing(bytes);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
