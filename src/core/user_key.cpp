#include "core/user_key.h"

#include "platform/text.h"

namespace zorv {

std::string norm_user(std::string_view u) {
    std::string key = to_lower(trim(u));
    size_t slash = key.find('\\');
    if (slash != std::string::npos) key.erase(0, slash + 1);
    return key;
}

}  // namespace zorv
