// Documents nested far deeper than any reader of the program accepts: the
// shapes that used to exhaust the stack.
#pragma once

#include <string>

namespace zorv::test {

// `levels` arrays around `inner`: [[[...inner...]]].
inline std::string nested_arrays(size_t levels, const std::string& inner = "1") {
    return std::string(levels, '[') + inner + std::string(levels, ']');
}

// `levels` objects, each the value of member "k": {"k":{"k":...inner...}}.
inline std::string nested_objects(size_t levels, const std::string& inner = "1") {
    std::string out;
    out.reserve(levels * 6 + inner.size() + levels);
    for (size_t i = 0; i < levels; ++i) out += "{\"k\":";
    out += inner;
    out.append(levels, '}');
    return out;
}

}  // namespace zorv::test
