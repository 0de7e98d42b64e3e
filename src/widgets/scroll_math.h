// Geometry and number rules of the aqua scrollbar and of wheel scrolling,
// kept free of the widget toolkit so they can be checked on their own.
#pragma once

#include <optional>
#include <string>

namespace zorv {

// Scroll units for one wheel event. A delta of a notch (120) or more scrolls
// one unit per 120, the remainder dropped, as a wheel mouse gives. Smaller
// deltas (touchpads and precise wheels send 8 to 30 at a time) add up in
// `pending` until they reach 120 per unit, so that a notch's worth of
// movement scrolls one unit however finely it is sliced; a notch or a turn of
// direction starts the sum afresh. Negative steps scroll up or left.
int steps_from_delta(int delta, int& pending);
// The same for a single event with nothing pending before it.
int steps_from_delta(int delta);

// The visible part of the content as the thumb shows it: never less than
// min_thumb_span of the track, so high may run past 1.0.
struct ThumbSpan {
    double low = 0.0;
    double high = 1.0;
    double span = 1.0;
};
inline constexpr double kMinThumbSpan = 0.06;
inline constexpr int kTroughInset = 2;
inline constexpr int kThumbInset = 4;
inline constexpr int kMinBarThickness = 12;

ThumbSpan thumb_span(double first, double last);

// Pixels along the bar available to the thumb: at least 1.
int track_total(int length);

// Thumb start and end along the bar, in pixels from the bar's start.
struct ThumbPixels {
    int start = 0;
    int end = 0;
};
ThumbPixels thumb_pixels(const ThumbSpan& s, int length);

// The first fraction for a pointer at pos while dragging with drag_offset
// pixels between the thumb's start and the pointer, clamped to 0..1-span.
double pos_to_fraction(double pos, double drag_offset, int length, double span);

// Corner radius of the outer trough capsule (middle: r-1, inner: r-2).
int trough_radius(int thickness);

// Thumb image rules. w and h are the image's size; the length of the thumb
// runs along the bar (h for a vertical bar), its thickness across.
struct GlossRule {
    bool drawn = false;
    int pad = 0;     // inset of the gloss shape
    int radius = 0;  // its corner radius
};
GlossRule gloss_rule(bool vertical, int w, int h);
bool grips_drawn(bool vertical, int w, int h);
inline constexpr double kGlossBlurRadius = 1.4;

// Parses a number as the view sends it ("0.25", " 1 ", "1e-3"). Anything
// else, NaN included, is not a number.
std::optional<double> parse_fraction(const std::string& text);
// Shortest text that reads back as the same double ("0.25", "1.0" -> "1").
std::string format_fraction(double v);

struct Rgba {
    int r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba&) const = default;
};
// "#rrggbb" (case-insensitive) with alpha a; throws std::invalid_argument on
// any other form.
Rgba hex_to_rgba(const std::string& h, int a = 255);

}  // namespace zorv
