/*
 * Rasterises the scrollbar thumb in plain memory. rounded_rect_row decides which pixels of a row
 * belong to a shape, and the fill, the outline and the capsule mask all ask it, so their edges
 * agree. render_thumb paints an opaque gradient, cuts it to a capsule, then adds gloss, stroke and
 * grips in that order. Gloss and stroke are drawn on separate layers and blended in by
 * alpha_composite, while the grips overwrite pixels directly.
 */
#include "widgets/thumb_image.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zorv {

// Negative sizes become 0 and give an empty picture. The pixel count may read w and h because they
// are declared, and so initialised, before px.
ArgbImage::ArgbImage(int width, int height, uint32_t fill)
    : w(std::max(0, width)), h(std::max(0, height)), px(static_cast<size_t>(w) * h, fill) {}

// Measures the row at its pixel centre and cuts the corner arcs off both ends. For the box 0..9 by
// 0..9 with r = 3, row 0 has dy = 2.5, so half is about 1.66, lo 1.34 and hi 8.66, which gives
// pixels 1..8. The early false returns leave xa and xb unwritten, so callers must not read them
// then.
bool rounded_rect_row(int y, int x0, int y0, int x1, int y1, int r, int& xa, int& xb) {
    if (y < y0 || y > y1 || x0 > x1) return false;
    const double left = x0, top = y0, right = x1 + 1.0, bottom = y1 + 1.0;
    const double rr = std::max(0.0, std::min(std::min(double(r), (right - left) / 2.0), (bottom - top) / 2.0));
    const double py = y + 0.5;
    // Distance of the row's centre from the band where rows are full.
    const double dy = std::max({0.0, (top + rr) - py, py - (bottom - rr)});
    if (dy > rr) return false;
    const double half = std::sqrt(rr * rr - dy * dy);
    // A pixel counts when its centre x + 0.5 lies within [lo, hi].
    const double lo = left + rr - half, hi = right - rr + half;
    xa = std::max(x0, static_cast<int>(std::ceil(lo - 0.5)));
    xb = std::min(x1, static_cast<int>(std::floor(hi - 0.5)));
    return xa <= xb;
}

bool in_rounded_rect(int x, int y, int x0, int y0, int x1, int y1, int r) {
    int xa, xb;
    return rounded_rect_row(y, x0, y0, x1, y1, r, xa, xb) && x >= xa && x <= xb;
}

void fill_rounded_rect(ArgbImage& img, int x0, int y0, int x1, int y1, int r, uint32_t colour) {
    for (int y = std::max(0, y0); y <= std::min(img.h - 1, y1); ++y) {
        int xa, xb;
        if (!rounded_rect_row(y, x0, y0, x1, y1, r, xa, xb)) continue;
        for (int x = std::max(0, xa); x <= std::min(img.w - 1, xb); ++x) img.at(x, y) = colour;
    }
}

void stroke_rounded_rect(ArgbImage& img, int x0, int y0, int x1, int y1, int r, uint32_t colour) {
    const int ri = std::max(0, r - 1);
    for (int y = std::max(0, y0); y <= std::min(img.h - 1, y1); ++y) {
        int xa, xb, ia, ib;
        if (!rounded_rect_row(y, x0, y0, x1, y1, r, xa, xb)) continue;
        // Without an inner span the whole outer span is painted, which draws the top and bottom
        // edges. Testing !inner first also keeps the unset ia and ib from being read.
        const bool inner = rounded_rect_row(y, x0 + 1, y0 + 1, x1 - 1, y1 - 1, ri, ia, ib);
        for (int x = std::max(0, xa); x <= std::min(img.w - 1, xb); ++x)
            if (!inner || x < ia || x > ib) img.at(x, y) = colour;
    }
}

namespace {

// The weights are scaled to sum to 1, so a uniform area keeps its value. sigma must be above 0.
std::vector<double> gaussian_kernel(double sigma) {
    const int reach = gaussian_reach(sigma);
    std::vector<double> k(2 * reach + 1);
    double sum = 0.0;
    for (int i = -reach; i <= reach; ++i) {
        k[i + reach] = std::exp(-(i * i) / (2.0 * sigma * sigma));
        sum += k[i + reach];
    }
    for (double& v : k) v /= sum;
    return k;
}

// One pass over `count` lines of `len` samples, `step` apart inside a line
// and `stride` apart between lines.
void blur_pass(const std::vector<float>& in, std::vector<float>& out, int len, int count, int step, int stride,
               const std::vector<double>& k) {
    const int reach = static_cast<int>(k.size() / 2);
    for (int line = 0; line < count; ++line) {
        const size_t base = static_cast<size_t>(line) * stride;
        for (int i = 0; i < len; ++i) {
            std::array<double, 4> acc{};
            for (int j = -reach; j <= reach; ++j) {
                // Positions past either end reuse the end sample, so the weights still sum to 1
                // there and the picture's borders do not darken.
                const int s = std::clamp(i + j, 0, len - 1);
                const size_t p = (base + static_cast<size_t>(s) * step) * 4;
                const double wgt = k[j + reach];
                for (int c = 0; c < 4; ++c) acc[c] += wgt * in[p + c];
            }
            const size_t q = (base + static_cast<size_t>(i) * step) * 4;
            for (int c = 0; c < 4; ++c) out[q + c] = static_cast<float>(acc[c]);
        }
    }
}

int to_byte(double v) { return std::clamp(static_cast<int>(v + 0.5), 0, 255); }  // v is never negative

}  // namespace

int gaussian_reach(double radius) { return std::max(1, static_cast<int>(std::ceil(3.0 * radius))); }

void gaussian_blur_around(ArgbImage& img, double radius, int x0, int y0, int x1, int y1) {
    if (img.w == 0 || img.h == 0 || radius <= 0.0) return;
    // Pixels further than one reach from the box see only the uniform
    // outside and keep their value; those within one reach see at most two
    // reaches out, so a piece of that size, whose repeated edges are the
    // uniform outside or the image's own edges, blurs exactly as the whole.
    const int far = 2 * gaussian_reach(radius);
    // With radius 2 the reach is 6, so the piece extends 12 pixels beyond the box on each side,
    // cut at the image's borders.
    const int ax = std::max(0, x0 - far), bx = std::min(img.w - 1, x1 + far);
    const int ay = std::max(0, y0 - far), by = std::min(img.h - 1, y1 + far);
    if (ax > bx || ay > by) return;
    ArgbImage piece(bx - ax + 1, by - ay + 1);
    for (int y = ay; y <= by; ++y)
        for (int x = ax; x <= bx; ++x) piece.at(x - ax, y - ay) = img.at(x, y);
    gaussian_blur(piece, radius);
    for (int y = ay; y <= by; ++y)
        for (int x = ax; x <= bx; ++x) img.at(x, y) = piece.at(x - ax, y - ay);
}

ArgbImage premultiplied(const ArgbImage& img) {
    ArgbImage out(img.w, img.h);
    for (size_t i = 0; i < img.px.size(); ++i) {
        const uint32_t p = img.px[i];
        const int a = alpha_of(p);
        // Adding 127 rounds to nearest: with alpha 1, a channel of 128 becomes 1 and 127 becomes
        // 0.
        auto mul = [a](int c) { return (c * a + 127) / 255; };
        out.px[i] = a == 255 ? p : argb(a, mul(red_of(p)), mul(green_of(p)), mul(blue_of(p)));
    }
    return out;
}

// Two one-dimensional passes give the two-dimensional blur at far less cost, and floats between
// them avoid rounding twice. Colours are not weighted by alpha, so the colour stored in
// transparent pixels bleeds into their neighbours.
void gaussian_blur(ArgbImage& img, double radius) {
    if (img.w == 0 || img.h == 0 || radius <= 0.0) return;
    const size_t n = img.px.size();
    std::vector<float> a(n * 4), b(n * 4);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t p = img.px[i];
        a[i * 4 + 0] = float(alpha_of(p));
        a[i * 4 + 1] = float(red_of(p));
        a[i * 4 + 2] = float(green_of(p));
        a[i * 4 + 3] = float(blue_of(p));
    }
    const auto k = gaussian_kernel(radius);
    blur_pass(a, b, img.w, img.h, 1, img.w, k);  // along rows
    // Length and count swap, as do step and stride; the result lands back in a, which is read
    // below.
    blur_pass(b, a, img.h, img.w, img.w, 1, k);  // along columns
    for (size_t i = 0; i < n; ++i)
        img.px[i] = argb(to_byte(a[i * 4]), to_byte(a[i * 4 + 1]), to_byte(a[i * 4 + 2]), to_byte(a[i * 4 + 3]));
}

void alpha_composite(ArgbImage& dst, const ArgbImage& src) {
    const size_t n = std::min(dst.px.size(), src.px.size());
    for (size_t i = 0; i < n; ++i) {
        const uint32_t s = src.px[i];
        const int sa8 = alpha_of(s);
        // Besides saving work, this keeps oa above 0 for the division in mix.
        if (sa8 == 0) continue;
        const uint32_t d = dst.px[i];
        const double sa = sa8 / 255.0, da = alpha_of(d) / 255.0;
        // White with alpha 70 over an opaque channel of 100: sa is about 0.275 and oa is 1, so the
        // channel becomes 70 + 72.5, rounded to 143.
        const double oa = sa + da * (1.0 - sa);
        auto mix = [&](int sc, int dc) { return to_byte((sc * sa + dc * da * (1.0 - sa)) / oa); };
        dst.px[i] = argb(to_byte(oa * 255.0), mix(red_of(s), red_of(d)), mix(green_of(s), green_of(d)),
                         mix(blue_of(s), blue_of(d)));
    }
}

namespace {

void paint_gradient(ArgbImage& img, bool vertical, const Rgba& top, const Rgba& bottom) {
    // One less than the extent, so the last row or column gets exactly the bottom colour. The
    // minimum of 1 avoids dividing by zero when the extent is one pixel, which then gets the top
    // colour.
    const int steps = std::max(1, (vertical ? img.h : img.w) - 1);
    auto colour_at = [&](int i) {
        const double t = double(i) / steps;
        auto lerp = [t](int a, int b) { return static_cast<int>(a + (b - a) * t); };
        return argb(255, lerp(top.r, bottom.r), lerp(top.g, bottom.g), lerp(top.b, bottom.b));
    };
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) img.at(x, y) = colour_at(vertical ? y : x);
}

void apply_capsule_mask(ArgbImage& img, int r) {
    for (int y = 0; y < img.h; ++y) {
        int xa = 0, xb = -1;
        // With xb at -1 no x passes the test below, so such a row turns fully transparent.
        if (!rounded_rect_row(y, 0, 0, img.w - 1, img.h - 1, r, xa, xb)) xb = -1;
        for (int x = 0; x < img.w; ++x) {
            const uint32_t a = (x >= xa && x <= xb) ? 0xff000000u : 0u;
            img.at(x, y) = (img.at(x, y) & 0x00ffffffu) | a;
        }
    }
}

void add_gloss(ArgbImage& img, const GlossRule& g) {
    // Transparent white, not 0: the blur mixes colours regardless of alpha, and black would grey
    // the gloss's soft edge.
    ArgbImage layer(img.w, img.h, argb(0, 255, 255, 255));
    const int x0 = g.pad, y0 = g.pad, x1 = img.w - g.pad, y1 = img.h / 2 + g.pad;
    fill_rounded_rect(layer, x0, y0, x1, y1, g.radius, argb(70, 255, 255, 255));
    gaussian_blur_around(layer, kGlossBlurRadius, x0, y0, x1, y1);
    alpha_composite(img, layer);
}

void add_inner_stroke(ArgbImage& img, int r, const Rgba& colour) {
    ArgbImage layer(img.w, img.h, 0);
    // One pixel in from the edge, with the radius reduced to match. If either side is 2 pixels or
    // less the box is empty and nothing is drawn.
    stroke_rounded_rect(layer, 1, 1, img.w - 2, img.h - 2, std::max(1, r - 1), argb(colour));
    alpha_composite(img, layer);
}

// Three 2-pixel bars across the thumb at its centre and 6 pixels either
// side; they replace the pixels they cover and are cut at the image's edge.
void add_grips(ArgbImage& img, bool vertical, const Rgba& grip) {
    const uint32_t c = argb(255, grip.r, grip.g, grip.b);
    const int cx = img.w / 2, cy = img.h / 2;
    auto put = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < img.w && y < img.h) img.at(x, y) = c;
    };
    // In a vertical thumb with cy = 20 the bars cover rows 13-14, 19-20 and 25-26, each 11 pixels
    // wide.
    for (int d : {-6, 0, 6})
        for (int across = -5; across <= 5; ++across)
            for (int line = -1; line <= 0; ++line) {
                if (vertical) put(cx + across, cy + d + line);
                else put(cx + d + line, cy + across);
            }
}

}  // namespace

ArgbImage render_thumb(bool vertical, int w, int h, const ThumbLook& look) {
    w = std::max(1, w);
    h = std::max(1, h);
    const int r = std::min(w, h) / 2;
    ArgbImage img(w, h, 0);
    paint_gradient(img, vertical, look.top, look.bottom);
    // Must follow the gradient, which sets every alpha to 255, and precede the layers, whose
    // blending reads the alpha set here.
    apply_capsule_mask(img, r);
    const GlossRule gloss = gloss_rule(vertical, w, h);
    if (gloss.drawn) add_gloss(img, gloss);
    add_inner_stroke(img, r, look.inner_stroke);
    if (grips_drawn(vertical, w, h)) add_grips(img, vertical, look.grip);
    return img;
}

}  // namespace zorv
