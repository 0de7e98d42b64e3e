// The aqua scrollbar's thumb, rendered as a 32-bit ARGB picture (one
// 0xAARRGGBB word per pixel, colours not premultiplied), and the few raster
// operations it needs.
#pragma once

#include <cstdint>
#include <vector>

#include "widgets/scroll_math.h"

namespace zorv {

struct ArgbImage {
    int w = 0;
    int h = 0;
    std::vector<uint32_t> px;  // row-major, w * h words

    ArgbImage() = default;
    ArgbImage(int width, int height, uint32_t fill = 0);
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
    uint32_t& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
};

inline uint32_t argb(int a, int r, int g, int b) {
    return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}
inline uint32_t argb(const Rgba& c) { return argb(c.a, c.r, c.g, c.b); }
inline int alpha_of(uint32_t p) { return int(p >> 24); }
inline int red_of(uint32_t p) { return int((p >> 16) & 0xff); }
inline int green_of(uint32_t p) { return int((p >> 8) & 0xff); }
inline int blue_of(uint32_t p) { return int(p & 0xff); }

// Whether pixel (x, y) lies in the rounded rectangle that covers the pixels
// x0..x1 and y0..y1 (both included) with corner radius r; a pixel counts when
// its centre is inside. The radius shrinks to fit a box smaller than 2r.
bool in_rounded_rect(int x, int y, int x0, int y0, int x1, int y1, int r);
// The pixels xa..xb of row y that lie in that rounded rectangle; false when
// none do.
bool rounded_rect_row(int y, int x0, int y0, int x1, int y1, int r, int& xa, int& xb);

// Paints colour over every pixel of the rounded rectangle (no blending).
void fill_rounded_rect(ArgbImage& img, int x0, int y0, int x1, int y1, int r, uint32_t colour);
// Paints a one-pixel outline of that rounded rectangle (no blending).
void stroke_rounded_rect(ArgbImage& img, int x0, int y0, int x1, int y1, int r, uint32_t colour);

// Gaussian blur with standard deviation `radius`, applied to each channel on
// its own through a separable kernel reaching 3 deviations; edges repeat.
void gaussian_blur(ArgbImage& img, double radius);
// The same result when everything outside the pixels x0..x1, y0..y1 has one
// and the same value: only the part the blur can change is worked on.
void gaussian_blur_around(ArgbImage& img, double radius, int x0, int y0, int x1, int y1);
// The reach of the blur's kernel in pixels.
int gaussian_reach(double radius);

// Porter-Duff "over" of src onto dst, both of the same size.
void alpha_composite(ArgbImage& dst, const ArgbImage& src);

// The same picture with its colours premultiplied by alpha, the form the
// toolkit draws fastest.
ArgbImage premultiplied(const ArgbImage& img);

struct ThumbLook {
    Rgba top;                                 // gradient at the thumb's start
    Rgba bottom;                              // gradient at its end
    Rgba inner_stroke{255, 255, 255, 120};
    Rgba grip{0x21, 0xff, 0xd0, 255};
    bool operator==(const ThumbLook&) const = default;
};

// The thumb of w x h pixels: gradient along the bar, capsule mask, gloss
// (with its blur) when large enough, inner stroke, and grip bars when long
// enough.
ArgbImage render_thumb(bool vertical, int w, int h, const ThumbLook& look);

}  // namespace zorv
