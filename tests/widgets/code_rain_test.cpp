#include "widgets/code_rain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>

namespace zorv {
namespace {

TEST(HexColor, GreenRampCutAndClamped) {
    struct Case {
        double g;
        const char* hex;
    } cases[] = {{40, "#002860"}, {50, "#003260"}, {240, "#00f060"}, {0, "#000060"},  {255, "#00ff60"},
                 {300, "#00ff60"}, {-5, "#000060"}, {49.99, "#003160"}, {15.5, "#000f60"}};
    for (const Case& c : cases) EXPECT_EQ(hex_color(c.g), c.hex) << c.g;
}

TEST(EaseInOutSine, SmoothFromZeroToOne) {
    struct Case {
        double x, y;
    } cases[] = {{0.0, 0.0}, {0.5, 0.5}, {1.0, 1.0}, {0.25, 0.5 - 0.5 * std::sqrt(0.5)}, {0.75, 0.5 + 0.5 * std::sqrt(0.5)}};
    for (const Case& c : cases) EXPECT_NEAR(ease_in_out_sine(c.x), c.y, 1e-12) << c.x;
}

// Answers each draw from a script; randint answers come from `ints` (or the
// low bound when empty), random() from `reals` (or 0.99: no birth, no change).
class ScriptedRandom : public RainRandom {
public:
    std::deque<double> reals;
    std::deque<int> ints;
    std::function<int(int, int)> on_randint;  // overrides `ints` when set
    std::vector<std::pair<int, int>> ranges;  // every randint range asked for

    std::function<double()> on_random;        // overrides `reals` when set

    double random() override {
        if (on_random) return on_random();
        if (reals.empty()) return 0.99;
        double v = reals.front();
        reals.pop_front();
        return v;
    }
    int randint(int lo, int hi) override {
        ranges.emplace_back(lo, hi);
        if (on_randint) return on_randint(lo, hi);
        if (ints.empty()) return lo;
        int v = ints.front();
        ints.pop_front();
        return v;
    }
};

struct Rig {
    explicit Rig(int w = 440, int h = 800) {
        auto r = std::make_unique<ScriptedRandom>();
        rng = r.get();
        rain = std::make_unique<CodeRain>(w, h, std::move(r));
    }
    ScriptedRandom* rng;
    std::unique_ptr<CodeRain> rain;
};

TEST(CodeRain, BirthDrawsPositionSymbolAndLifetimeWithinBounds) {
    Rig rig;
    rig.rng->reals = {0.1};                       // a birth on the first tick
    rig.rng->ints = {8, 760, 40, 2000};           // x, y, symbol index, lifetime
    rig.rain->tick();
    ASSERT_EQ(rig.rain->glimmers().size(), 1u);
    const Glyph& g = rig.rain->glimmers()[0];
    EXPECT_EQ(g.x, 8);
    EXPECT_EQ(g.y, 760);
    EXPECT_EQ(g.ch, '#');
    EXPECT_EQ(g.dur, 2000);
    EXPECT_EQ(g.t0, 70);
    EXPECT_EQ(g.color, "#003260");  // drawn at 40, recoloured to 50 in the same tick
    const std::vector<std::pair<int, int>> want = {{8, 432}, {60, 760}, {0, 40}, {900, 2000}};
    EXPECT_EQ(rig.rng->ranges, want);
}

TEST(CodeRain, BirthAreaIsTheOneGivenAtCreation) {
    Rig rig(300, 500);
    rig.rain->spawn();
    const std::vector<std::pair<int, int>> want = {{8, 292}, {60, 460}, {0, 40}, {900, 2000}};
    EXPECT_EQ(rig.rng->ranges, want);
}

TEST(CodeRain, AreaTooSmallForGlyphsGetsNone) {
    for (auto [w, h] : {std::pair{15, 800}, std::pair{440, 99}}) {
        Rig rig(w, h);
        rig.rain->spawn();
        EXPECT_TRUE(rig.rain->glimmers().empty()) << w << "x" << h;
    }
}

TEST(CodeRain, RateDecidesBirths) {
    Rig rig;
    rig.rng->reals = {0.25, 0.2499};  // 0.25 is not below the rate
    rig.rain->tick();
    EXPECT_TRUE(rig.rain->glimmers().empty());
    rig.rain->tick();
    EXPECT_EQ(rig.rain->glimmers().size(), 1u);
    EXPECT_EQ(rig.rain->clock(), 140);
}

// Ticks after the birth until the glyph is gone; returns that tick's number.
int ticks_until_deleted(int dur) {
    Rig rig;
    rig.rng->reals = {0.0};
    rig.rng->ints = {100, 100, 0, dur};
    rig.rain->tick();  // born here, at age 0
    for (int n = 1; n <= 100; ++n) {
        rig.rain->tick();
        if (rig.rain->glimmers().empty()) return n;
    }
    return -1;
}

TEST(CodeRain, LifetimesEndOnTheTickTheAgeReachesThem) {
    struct Case {
        int dur, tick;
    } cases[] = {{900, 13}, {2000, 29}, {910, 13}, {980, 14}, {1960, 28}};
    for (const Case& c : cases) EXPECT_EQ(ticks_until_deleted(c.dur), c.tick) << c.dur;
}

TEST(CodeRain, BrightnessRisesAndCharactersChangeOnlyMidLife) {
    Rig rig;
    rig.rng->reals = {0.0};
    rig.rng->ints = {100, 100, 0, 2000};
    rig.rain->tick();
    // From now on no births; every change chance says yes and draws the next symbol.
    bool first_draw_of_tick = true;
    rig.rng->on_random = [&] {
        const bool birth_draw = first_draw_of_tick;
        first_draw_of_tick = false;
        return birth_draw ? 0.99 : 0.0;
    };
    int next_symbol = 1;
    rig.rng->on_randint = [&](int, int) { return next_symbol++; };
    std::string last_color = rig.rain->glimmers()[0].color;
    char last_ch = rig.rain->glimmers()[0].ch;
    std::vector<int> changed_on;
    for (int n = 1; n < 29; ++n) {
        first_draw_of_tick = true;
        rig.rain->tick();
        ASSERT_EQ(rig.rain->glimmers().size(), 1u);
        const Glyph& g = rig.rain->glimmers()[0];
        EXPECT_GE(g.color, last_color) << n;  // "#00gg60" orders by its green
        last_color = g.color;
        if (g.ch != last_ch) changed_on.push_back(n);
        last_ch = g.ch;
    }
    // p = 70 n / 2000 lies strictly between 0.35 and 0.65 for n = 11 .. 18.
    EXPECT_EQ(changed_on, (std::vector<int>{11, 12, 13, 14, 15, 16, 17, 18}));
    EXPECT_EQ(last_color, hex_color(50 + 190 * ease_in_out_sine(28 * 70 / 2000.0)));
    EXPECT_EQ(last_color, "#00ef60");  // green 239.8 at the last tick of a 2000 ms life
}

TEST(CodeRain, NeverMoreThanSixtyAlive) {
    Rig rig;
    for (int i = 0; i < 100; ++i) rig.rain->spawn();
    EXPECT_EQ(rig.rain->glimmers().size(), 60u);
    rig.rng->reals.assign(5, 0.0);
    rig.rain->tick();
    EXPECT_EQ(rig.rain->glimmers().size(), 60u);
}

TEST(CodeRain, DefaultSourceStaysInBounds) {
    CodeRain rain(440, 800, std::make_unique<Mt19937Random>(7u));
    size_t most = 0;
    for (int i = 0; i < 3000; ++i) {
        rain.tick();
        most = std::max(most, rain.glimmers().size());
        for (const Glyph& g : rain.glimmers()) {
            ASSERT_GE(g.x, 8);
            ASSERT_LE(g.x, 432);
            ASSERT_GE(g.y, 60);
            ASSERT_LE(g.y, 760);
            ASSERT_GE(g.dur, 900);
            ASSERT_LE(g.dur, 2000);
            ASSERT_NE(kRainSymbols.find(g.ch), std::string_view::npos);
        }
    }
    EXPECT_GT(most, 0u);
    EXPECT_LE(most, 29u);  // one birth a tick at most, 29 ticks of life at most
}

}  // namespace
}  // namespace zorv
