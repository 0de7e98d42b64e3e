#include "platform/http_post.h"

#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "platform/text.h"

namespace zorv {

namespace {

// A whole number of seconds, or one with a fraction; nothing else (an
// HTTP date is not read: the wait is then not known).
std::optional<double> seconds_of(const std::string& text) {
    const std::string t = trim(text);
    if (t.empty() || t.size() > 32) return std::nullopt;
    for (char c : t)
        if (!(c >= '0' && c <= '9') && c != '.') return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (end != t.c_str() + t.size() || !std::isfinite(v) || v < 0) return std::nullopt;
    return v;
}

}  // namespace

std::optional<double> retry_after_s(const HttpPostResult& r) {
    if (!r.retry_after.empty()) {
        if (std::optional<double> s = seconds_of(r.retry_after)) return s;
    }
    const nlohmann::json j = nlohmann::json::parse(r.body_head, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    auto it = j.find("retry_after");
    if (it == j.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    if (!std::isfinite(v) || v < 0) return std::nullopt;
    return v;
}

}  // namespace zorv
