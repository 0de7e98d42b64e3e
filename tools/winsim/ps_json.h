// Text shaped like Windows PowerShell 5.1's ConvertTo-Json: 4-space
// indentation, two spaces after each colon, CRLF line ends, ' < > & and the
// characters U+0085, U+2028, U+2029 written as \uxxxx escapes, other
// non-ASCII text as is.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace winsim {

// One value as ConvertTo-Json writes it (no final line break). Strings,
// numbers, booleans, null, arrays and objects; an empty array or object is
// written as "[]" / "{}".
std::string convertto_json(const nlohmann::ordered_json& value);

// What PowerShell's console shows for the pipeline "items | ConvertTo-Json":
// nothing for no items, the single item unwrapped, else an array; followed
// by the console's CRLF.
std::string convertto_json_output(const nlohmann::ordered_json& items);

}  // namespace winsim
