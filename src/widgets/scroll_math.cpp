/*
 * Turns wheel deltas into scroll steps, scroll fractions into thumb pixels and back, and text into
 * numbers and colours. The functions keep no state of their own; the only carry-over between calls
 * is the pending sum that the wheel code's caller holds. Thumb drawing and dragging share
 * track_total, so both use the same scale.
 */
#include "widgets/scroll_math.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace zorv {

int steps_from_delta(int delta, int& pending) {
    if (delta == 0) return 0;
    if (delta >= 120 || delta <= -120) {
        pending = 0;
        return -(delta / 120);  // truncated toward zero
    }
    if ((pending > 0) != (delta > 0)) pending = 0;  // turned around
    pending += delta;
    // Three deltas of 50 sum to 150: one step of -1, with 30 left pending for the next event.
    const int steps = -(pending / 120);
    pending %= 120;
    return steps;
}

int steps_from_delta(int delta) {
    int pending = 0;
    return steps_from_delta(delta, pending);
}

ThumbSpan thumb_span(double first, double last) {
    ThumbSpan s;
    s.low = std::clamp(first, 0.0, 1.0);
    // Near the end the minimum wins over the 1.0 limit: first 0.98 and last 1.0 give high 1.04.
    s.high = std::max(s.low + kMinThumbSpan, std::min(1.0, last));
    s.span = s.high - s.low;
    return s;
}

int track_total(int length) { return std::max(1, length - 2 * kThumbInset); }

ThumbPixels thumb_pixels(const ThumbSpan& s, int length) {
    const int total = track_total(length);
    return {kThumbInset + static_cast<int>(s.low * total), kThumbInset + static_cast<int>(s.high * total)};
}

double pos_to_fraction(double pos, double drag_offset, int length, double span) {
    const double f = (pos - kThumbInset - drag_offset) / track_total(length);
    // With length 108 the track is 100 pixels, so pos 54 and drag_offset 10 give 0.4. The inner
    // max keeps the upper bound from falling below the lower one, which std::clamp does not allow.
    return std::clamp(f, 0.0, std::max(0.0, 1.0 - span));
}

int trough_radius(int thickness) { return (thickness - 2 * kTroughInset) / 2; }

GlossRule gloss_rule(bool vertical, int w, int h) {
    const int length = vertical ? h : w;
    const int thick = vertical ? w : h;
    GlossRule g;
    if (length < 10 || thick < 8) return g;
    // A vertical 10 by 100 image gets pad 4, the smaller of 16 and 4, and then radius 3.
    g.pad = std::max(2, std::min(length / 6, std::max(1, (thick - 2) / 2)));
    if (2 * g.pad >= w) return g;
    g.radius = std::max(2, std::min(h / 2 - 2, w / 2 - 2));
    g.drawn = true;
    return g;
}

bool grips_drawn(bool vertical, int w, int h) { return (vertical ? h : w) >= 14; }

std::optional<double> parse_fraction(const std::string& text) {
    size_t b = 0, e = text.size();
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (b < e && space(text[b])) ++b;
    while (e > b && space(text[e - 1])) --e;
    if (b < e && text[b] == '+') ++b;  // from_chars takes '-' but not '+'
    if (b == e) return std::nullopt;
    double v = 0.0;
    const char* first = text.data() + b;
    const char* last = text.data() + e;
    auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
    // Checking ptr against last rejects trailing text such as "0.5x", which from_chars alone would
    // accept up to the x.
    if (ec != std::errc() || ptr != last || std::isnan(v)) return std::nullopt;
    return v;
}

std::string format_fraction(double v) {
    char buf[64];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
    if (ec != std::errc()) return "0";
    return std::string(buf, ptr);
}

Rgba hex_to_rgba(const std::string& h, int a) {
    const bool ok = h.size() == 7 && h[0] == '#' &&
                    std::all_of(h.begin() + 1, h.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    if (!ok) throw std::invalid_argument("not a #rrggbb colour: " + h);
    int parts[3];
    for (int i = 0; i < 3; ++i) {
        // The digit pairs start at 1, 3 and 5, so "#21FFD0" gives 33, 255, 208. The check above
        // means no conversion can fail here.
        const char* first = h.data() + 1 + 2 * i;
        auto [ptr, ec] = std::from_chars(first, first + 2, parts[i], 16);
        (void)ptr;
        (void)ec;
    }
    return {parts[0], parts[1], parts[2], a};
}

}  // namespace zorv
