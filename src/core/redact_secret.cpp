#include "core/redact_secret.h"

namespace zorv {

std::string redact_secret(std::string text, const std::string& secret) {
    if (secret.empty()) return text;
    static const std::string kMask = "********";
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + kMask.size()))
        text.replace(at, secret.size(), kMask);
    return text;
}


}  // namespace zorv
