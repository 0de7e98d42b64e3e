#include "widgets/scroll_math.h"

#include <vector>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace zorv {
namespace {

TEST(StepsFromDelta, NotchesAndPreciseDeltas) {
    struct Case {
        int delta, steps;
    } cases[] = {
        {0, 0},  {120, -1}, {-120, 1}, {-240, 2},  {200, -1}, {239, -1}, {-360, 3},
        {1200, -10},
        // Under a notch, one event alone scrolls nothing: it waits for more.
        {3, 0},  {-1, 0},   {30, 0},   {119, 0},   {-119, 0}, {1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(steps_from_delta(c.delta), c.steps) << "delta " << c.delta;
}

// A touchpad's small deltas add up to one unit per 120, as a notch gives.
TEST(StepsFromDelta, SmallDeltasAddUpToANotch) {
    struct Case {
        const char* what;
        std::vector<int> deltas;
        int steps;     // summed over the events
        int pending;   // left over afterwards
    } cases[] = {
        {"four of 30 make a notch", {30, 30, 30, 30}, -1, 0},
        {"eight a notch, the rest waits", {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8}, -1, 8},
        {"downwards", {-25, -25, -25, -25, -25}, 1, -5},
        {"a turn of direction starts afresh", {100, -30, -30, -30, -30}, 1, 0},
        {"a notch clears what was pending", {100, 120, 30}, -1, 30},
        {"a whole page of small deltas", std::vector<int>(40, 30), -10, 0},
    };
    for (const Case& c : cases) {
        int pending = 0;
        int steps = 0;
        for (int d : c.deltas) steps += steps_from_delta(d, pending);
        EXPECT_EQ(steps, c.steps) << c.what;
        EXPECT_EQ(pending, c.pending) << c.what;
    }
}

TEST(ThumbGeometry, SpanAndPixelsAlongTheTrack) {
    // length 200: the track runs from 4 to 196 (192 pixels).
    struct Case {
        double first, last;
        double low, high;
        int start, end;
    } cases[] = {
        {0.0, 1.0, 0.0, 1.0, 4, 196},          // everything visible: the thumb fills the track
        {0.5, 0.51, 0.5, 0.56, 100, 111},      // 1 % visible: at least 6 % of the track
        {0.97, 1.0, 0.97, 1.03, 190, 201},     // runs 0.03 of the track past its end
        {-0.5, 2.0, 0.0, 1.0, 4, 196},         // out-of-range fractions are clamped
        {0.4, 0.2, 0.4, 0.46, 80, 92},         // last before first: minimum span
        {0.25, 0.75, 0.25, 0.75, 52, 148},
    };
    for (const Case& c : cases) {
        const ThumbSpan s = thumb_span(c.first, c.last);
        EXPECT_NEAR(s.low, c.low, 1e-12) << c.first << " " << c.last;
        EXPECT_NEAR(s.high, c.high, 1e-12) << c.first << " " << c.last;
        EXPECT_NEAR(s.span, c.high - c.low, 1e-12);
        const ThumbPixels p = thumb_pixels(s, 200);
        EXPECT_EQ(p.start, c.start) << c.first << " " << c.last;
        EXPECT_EQ(p.end, c.end) << c.first << " " << c.last;
    }
}

TEST(ThumbGeometry, TinyBarKeepsATrackOfOnePixel) {
    EXPECT_EQ(track_total(5), 1);
    const ThumbPixels p = thumb_pixels(thumb_span(0.0, 1.0), 5);
    EXPECT_EQ(p.start, 4);
    EXPECT_EQ(p.end, 5);
}

TEST(PosToFraction, ClampedIntoTheFreeTrack) {
    // length 200 (track 192), thumb covering a quarter, grabbed 10 px in.
    struct Case {
        double pos, fraction;
    } cases[] = {
        {4 + 10 + 96, 0.5}, {4 + 10, 0.0}, {-500, 0.0}, {5000, 0.75}, {4 + 10 + 144, 0.75}, {4 + 10 + 48, 0.25},
    };
    for (const Case& c : cases) EXPECT_NEAR(pos_to_fraction(c.pos, 10.0, 200, 0.25), c.fraction, 1e-12) << c.pos;
    // A thumb that fills the track can only sit at 0.
    EXPECT_EQ(pos_to_fraction(150, 0, 200, 1.0), 0.0);
}

TEST(TroughAndThumbRules, RadiiGlossAndGrips) {
    EXPECT_EQ(trough_radius(14), 5);
    EXPECT_EQ(trough_radius(12), 4);
    EXPECT_EQ(trough_radius(40), 18);

    struct Case {
        bool vertical;
        int w, h;
        bool drawn;
        int pad, radius;
    } cases[] = {
        {true, 6, 300, false, 0, 0},    // the 14-thick bar's thumb: too thin for gloss
        {true, 32, 100, true, 15, 14},  // pad limited by the thickness, radius by the width
        {true, 32, 30, true, 5, 13},    // pad limited by the length (30 / 6)
        {true, 8, 9, false, 0, 0},      // too short
        {true, 8, 10, true, 2, 2},      // pad and radius never below 2
        {false, 300, 6, false, 0, 0},
        {false, 100, 32, true, 15, 14},
        {false, 12, 8, true, 2, 2},
        {false, 9, 40, false, 0, 0},
    };
    for (const Case& c : cases) {
        const GlossRule g = gloss_rule(c.vertical, c.w, c.h);
        EXPECT_EQ(g.drawn, c.drawn) << c.vertical << " " << c.w << "x" << c.h;
        if (c.drawn) {
            EXPECT_EQ(g.pad, c.pad) << c.vertical << " " << c.w << "x" << c.h;
            EXPECT_EQ(g.radius, c.radius) << c.vertical << " " << c.w << "x" << c.h;
        }
    }

    EXPECT_FALSE(grips_drawn(true, 6, 13));
    EXPECT_TRUE(grips_drawn(true, 6, 14));
    EXPECT_FALSE(grips_drawn(false, 13, 6));
    EXPECT_TRUE(grips_drawn(false, 14, 6));
}

TEST(ParseFraction, NumbersAndTheirTextOnly) {
    struct Good {
        const char* text;
        double value;
    } good[] = {{"0.25", 0.25}, {" 1 ", 1.0}, {"+0.5", 0.5}, {"1e-1", 0.1}, {"-0.2", -0.2}, {"0", 0.0}, {"\t0.75\n", 0.75}};
    for (const Good& g : good) {
        auto v = parse_fraction(g.text);
        ASSERT_TRUE(v.has_value()) << g.text;
        EXPECT_DOUBLE_EQ(*v, g.value) << g.text;
    }
    for (const char* bad : {"", " ", "abc", "0.5x", "nan", "0,5", "--1", "+", "0x10", "1 2"})
        EXPECT_FALSE(parse_fraction(bad).has_value()) << bad;
    auto inf = parse_fraction("inf");
    ASSERT_TRUE(inf.has_value());
    EXPECT_TRUE(std::isinf(*inf));
}

TEST(FormatFraction, ShortestTextThatReadsBack) {
    EXPECT_EQ(format_fraction(0.25), "0.25");
    EXPECT_EQ(format_fraction(1.0), "1");
    EXPECT_EQ(format_fraction(0.0), "0");
    for (double v : {0.1, 1.0 / 3.0, 0.94, 1e-7}) EXPECT_EQ(*parse_fraction(format_fraction(v)), v);
}

TEST(HexToRgba, PairsAndAlpha) {
    EXPECT_EQ(hex_to_rgba("#21FFD0"), (Rgba{0x21, 0xff, 0xd0, 255}));
    EXPECT_EQ(hex_to_rgba("#6aa8ff", 70), (Rgba{0x6a, 0xa8, 0xff, 70}));
    for (const char* bad : {"#12345", "21FFD0#", "#-f0000", "#12345g", "", "#1234567"})
        EXPECT_THROW(hex_to_rgba(bad), std::invalid_argument) << bad;
}

}  // namespace
}  // namespace zorv
