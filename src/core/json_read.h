// The one way the program parses JSON that comes from outside (its own files,
// which a user or another program may have changed, and tool output): the
// nesting depth is checked before any tree is built, so a hostile document can
// never exhaust the stack, and a bad document is a value, not an exception.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zorv {

inline constexpr int kMaxJsonDepth = 64;

// True when no array or object in text is nested deeper than max_depth
// (brackets inside strings do not count). Does not check the rest of the syntax.
bool json_nesting_within(std::string_view text, int max_depth = kMaxJsonDepth);

// The parsed document, or nullopt when text is not JSON or is nested too deep.
std::optional<nlohmann::ordered_json> parse_json_bounded(std::string_view text,
                                                         int max_depth = kMaxJsonDepth);

}  // namespace zorv
