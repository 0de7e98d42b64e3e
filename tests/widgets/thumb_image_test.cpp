#include "widgets/thumb_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace zorv {
namespace {

const ThumbLook kLook{{0x6a, 0xa8, 0xff, 255}, {0x24, 0x4f, 0xe0, 255}};
const uint32_t kGrip = 0xff21ffd0u;

uint32_t gradient_at(int i, int n) {
    const double t = double(i) / std::max(1, n - 1);
    auto lerp = [t](int a, int b) { return static_cast<int>(a + (b - a) * t); };
    return argb(255, lerp(0x6a, 0x24), lerp(0xa8, 0x4f), lerp(0xff, 0xe0));
}

TEST(RoundedRect, CapsuleCornersAreCut) {
    // A 6-pixel-wide capsule (the 14-thick bar's thumb): r = 3.
    EXPECT_FALSE(in_rounded_rect(0, 0, 0, 0, 5, 39, 3));
    EXPECT_FALSE(in_rounded_rect(5, 39, 0, 0, 5, 39, 3));
    EXPECT_TRUE(in_rounded_rect(2, 0, 0, 0, 5, 39, 3));
    EXPECT_TRUE(in_rounded_rect(0, 3, 0, 0, 5, 39, 3));
    EXPECT_TRUE(in_rounded_rect(0, 20, 0, 0, 5, 39, 3));
    EXPECT_FALSE(in_rounded_rect(6, 20, 0, 0, 5, 39, 3));
    // Radius 0: the whole box.
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y) EXPECT_TRUE(in_rounded_rect(x, y, 0, 0, 3, 3, 0));
}

// Pixel-centre rule written out plainly: inside the box shrunk by the radius,
// or within the radius of it.
bool reference_inside(int x, int y, int x0, int y0, int x1, int y1, int r, bool& borderline) {
    const double l = x0, t = y0, rt = x1 + 1.0, b = y1 + 1.0;
    const double rr = std::max(0.0, std::min({double(r), (rt - l) / 2, (b - t) / 2}));
    const double px = x + 0.5, py = y + 0.5;
    const double cx = std::clamp(px, l + rr, rt - rr), cy = std::clamp(py, t + rr, b - rr);
    const double d2 = (px - cx) * (px - cx) + (py - cy) * (py - cy);
    borderline = std::abs(d2 - rr * rr) < 1e-9;
    return x >= x0 && x <= x1 && y >= y0 && y <= y1 && d2 <= rr * rr;
}

TEST(RoundedRect, RowSpansAgreeWithThePixelCentreRule) {
    int checked = 0;
    for (int w = 1; w <= 12; ++w)
        for (int h = 1; h <= 12; ++h)
            for (int r = 0; r <= 7; ++r)
                for (int y = -1; y <= h; ++y)
                    for (int x = -1; x <= w; ++x) {
                        bool borderline = false;
                        const bool want = reference_inside(x, y, 0, 0, w - 1, h - 1, r, borderline);
                        if (borderline) continue;
                        ++checked;
                        ASSERT_EQ(in_rounded_rect(x, y, 0, 0, w - 1, h - 1, r), want)
                            << x << "," << y << " in " << w << "x" << h << " r " << r;
                    }
    EXPECT_GT(checked, 10000);
}

TEST(RoundedRect, StrokeIsOnePixelRing) {
    ArgbImage img(10, 10, 0);
    stroke_rounded_rect(img, 1, 1, 8, 8, 1, 0xffffffffu);
    EXPECT_EQ(img.at(4, 1), 0xffffffffu);
    EXPECT_EQ(img.at(1, 4), 0xffffffffu);
    EXPECT_EQ(img.at(8, 5), 0xffffffffu);
    EXPECT_EQ(img.at(4, 4), 0u);  // inside the ring
    EXPECT_EQ(img.at(0, 4), 0u);  // outside it
    EXPECT_EQ(img.at(4, 2), 0u);
}

TEST(GaussianBlur, SpreadsSymmetricallyAndKeepsFlatAreas) {
    ArgbImage dot(21, 21, 0);
    dot.at(10, 10) = argb(255, 255, 255, 255);
    gaussian_blur(dot, 1.4);
    EXPECT_LT(alpha_of(dot.at(10, 10)), 255);
    EXPECT_GT(alpha_of(dot.at(10, 10)), alpha_of(dot.at(11, 10)));
    EXPECT_EQ(dot.at(9, 10), dot.at(11, 10));
    EXPECT_EQ(dot.at(10, 9), dot.at(10, 11));
    EXPECT_EQ(dot.at(9, 9), dot.at(11, 11));
    EXPECT_EQ(dot.at(0, 0), 0u);  // beyond three deviations
    int sum = 0;
    for (uint32_t p : dot.px) sum += alpha_of(p);
    EXPECT_NEAR(sum, 255, 12);  // rounding of ~100 samples

    ArgbImage flat(7, 5, argb(70, 255, 255, 255));
    gaussian_blur(flat, 1.4);
    for (uint32_t p : flat.px) EXPECT_EQ(p, argb(70, 255, 255, 255));
}

TEST(GaussianBlur, BlurAroundABoxEqualsTheWholeBlur) {
    // Boxes inside, at the edge of, and wider than the image.
    struct Case {
        int w, h, x0, y0, x1, y1;
    } cases[] = {{32, 100, 15, 15, 17, 65}, {40, 40, 0, 0, 6, 6}, {20, 60, -3, 30, 25, 59}, {50, 12, 10, 2, 40, 9}};
    for (const Case& c : cases) {
        ArgbImage whole(c.w, c.h, argb(0, 255, 255, 255));
        fill_rounded_rect(whole, c.x0, c.y0, c.x1, c.y1, 3, argb(70, 255, 255, 255));
        ArgbImage part = whole;
        gaussian_blur(whole, 1.4);
        gaussian_blur_around(part, 1.4, c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(part.px, whole.px) << c.w << "x" << c.h;
    }
}

TEST(Premultiplied, ColoursScaleByAlpha) {
    ArgbImage img(3, 1);
    img.at(0, 0) = argb(255, 10, 20, 30);
    img.at(1, 0) = argb(128, 255, 100, 0);
    img.at(2, 0) = argb(0, 255, 255, 255);
    const ArgbImage p = premultiplied(img);
    EXPECT_EQ(p.at(0, 0), argb(255, 10, 20, 30));
    EXPECT_EQ(p.at(1, 0), argb(128, 128, 50, 0));
    EXPECT_EQ(p.at(2, 0), 0u);
}

TEST(AlphaComposite, PorterDuffOver) {
    struct Case {
        uint32_t dst, src, out;
    } cases[] = {
        {argb(255, 0, 0, 0), argb(128, 255, 255, 255), argb(255, 128, 128, 128)},
        {argb(0, 9, 9, 9), argb(120, 255, 255, 255), argb(120, 255, 255, 255)},  // over nothing: the source
        {argb(255, 10, 20, 30), argb(0, 255, 255, 255), argb(255, 10, 20, 30)},  // nothing over: unchanged
        {argb(128, 0, 0, 255), argb(128, 255, 0, 0), argb(192, 170, 0, 85)},
    };
    for (const Case& c : cases) {
        ArgbImage d(1, 1, c.dst), s(1, 1, c.src);
        alpha_composite(d, s);
        EXPECT_EQ(d.at(0, 0), c.out) << std::hex << c.dst << " " << c.src;
    }
}

TEST(RenderThumb, ThinThumbHasGradientMaskStrokeAndGripsButNoGloss) {
    const int w = 6, h = 40;
    const ArgbImage img = render_thumb(true, w, h, kLook);
    ASSERT_EQ(img.w, w);
    ASSERT_EQ(img.h, h);
    EXPECT_EQ(img.at(3, 0), gradient_at(0, h));          // first row: the start colour
    EXPECT_EQ(img.at(2, h - 1), gradient_at(h - 1, h));  // last row: the end colour
    EXPECT_EQ(alpha_of(img.at(0, 0)), 0);                // capsule corners are clear
    EXPECT_EQ(alpha_of(img.at(w - 1, h - 1)), 0);
    // Inside the stroke and away from the grips: the bare gradient (no gloss).
    for (int y : {5, 10, 30, 35}) EXPECT_EQ(img.at(2, y), gradient_at(y, h)) << y;
    // The inner stroke lightens its ring.
    EXPECT_GT(red_of(img.at(1, 10)), red_of(gradient_at(10, h)));
    // Grip bars across the whole thickness at the centre and 6 px either side.
    for (int row : {13, 14, 19, 20, 25, 26})
        for (int x = 0; x < w; ++x) EXPECT_EQ(img.at(x, row), kGrip) << x << "," << row;
    EXPECT_NE(img.at(2, 16), kGrip);
}

TEST(RenderThumb, GripsOnlyFromFourteenPixelsOn) {
    for (int h : {6, 13}) {
        const ArgbImage img = render_thumb(true, 6, h, kLook);
        EXPECT_EQ(std::count(img.px.begin(), img.px.end(), kGrip), 0) << h;
    }
    const ArgbImage img = render_thumb(true, 6, 14, kLook);
    EXPECT_GT(std::count(img.px.begin(), img.px.end(), kGrip), 0);
    const ArgbImage horiz = render_thumb(false, 14, 6, kLook);
    for (int col : {0, 1, 6, 7, 12, 13})
        for (int y = 0; y < 6; ++y) EXPECT_EQ(horiz.at(col, y), kGrip) << col << "," << y;
}

TEST(RenderThumb, ThickThumbGetsABlurredGloss) {
    const int w = 32, h = 100;
    const ArgbImage img = render_thumb(true, w, h, kLook);
    const ArgbImage thin = render_thumb(true, 6, h, kLook);
    // Upper half, inside the gloss: brighter than the gradient.
    EXPECT_GT(red_of(img.at(16, 30)), red_of(gradient_at(30, h)));
    // Low on the thumb, far from the gloss and the grips: the bare gradient.
    EXPECT_EQ(img.at(16, 85), gradient_at(85, h));
    // The blur softens the gloss edge: rising brightness across its top edge.
    EXPECT_LT(red_of(img.at(16, 13)), red_of(img.at(16, 15)));
    EXPECT_LT(red_of(img.at(16, 15)), red_of(img.at(16, 18)));
    EXPECT_EQ(thin.at(2, 30), gradient_at(30, h));

    // Horizontal: the gloss box runs from (pad, pad) to (w - pad, h / 2 + pad).
    const ArgbImage hz = render_thumb(false, 100, 32, kLook);
    EXPECT_GT(red_of(hz.at(30, 22)), red_of(gradient_at(30, 100)));
    EXPECT_EQ(hz.at(30, 5), gradient_at(30, 100));
}

TEST(RenderThumb, HorizontalGradientRunsAlongTheBar) {
    const ArgbImage img = render_thumb(false, 50, 6, kLook);
    EXPECT_EQ(img.at(0, 3), gradient_at(0, 50));
    EXPECT_EQ(img.at(49, 2), gradient_at(49, 50));
    EXPECT_EQ(img.at(10, 0), gradient_at(10, 50));
}

}  // namespace
}  // namespace zorv
