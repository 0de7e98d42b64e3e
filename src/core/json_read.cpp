/*
 * Scans the text once to bound its bracket depth and gives it to nlohmann's recursive-free-form
 * parser only if it passes; too deep and malformed both come back as nullopt.
 */
#include "core/json_read.h"

namespace zorv {

bool json_nesting_within(std::string_view text, int max_depth) {
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
            continue;
        }
        switch (c) {
            case '"': in_string = true; break;
            case '[':
            case '{':
                if (++depth > max_depth) return false;
                break;
            case ']':
            case '}':
                // Holding the count at zero keeps stray closers from buying depth for later
                // openers: after "]]", a "[" still counts as 1.
                if (depth > 0) --depth;
                break;
            default: break;
        }
    }
    return true;
}

std::optional<nlohmann::ordered_json> parse_json_bounded(std::string_view text, int max_depth) {
    if (!json_nesting_within(text, max_depth)) return std::nullopt;
    auto doc = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr,
                                             /*allow_exceptions=*/false);
    if (doc.is_discarded()) return std::nullopt;
    return doc;
}

}  // namespace zorv
