// The bounded JSON reader itself: any bytes give a document or nothing, and a
// document it gives is never nested deeper than the bound.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/json_read.h"

namespace {

int depth_of(const nlohmann::ordered_json& j) {
    if (!j.is_structured()) return 0;
    int deepest = 0;
    for (const auto& e : j) deepest = std::max(deepest, depth_of(e));
    return deepest + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto doc = zorv::parse_json_bounded(text);
    if (doc && depth_of(*doc) > zorv::kMaxJsonDepth) std::abort();
    if (doc && !zorv::json_nesting_within(text)) std::abort();
    return 0;
}
