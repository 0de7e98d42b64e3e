/*
 * Ages a set of glyphs on a clock that only tick() moves, so the animation depends on ticks and
 * random draws, not on real time. Each tick may add a glyph, then recolours them by age and drops
 * those whose life is over. Drawing is left to whoever reads glimmers().
 */
#include "widgets/code_rain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace zorv {

std::string hex_color(double g) {
    // NaN is caught first, as converting it to int is undefined.
    int v = std::isnan(g) ? 0 : static_cast<int>(std::clamp(std::trunc(g), 0.0, 255.0));
    char buf[8];
    std::snprintf(buf, sizeof buf, "#00%02x60", v);
    return buf;
}

double ease_in_out_sine(double x) { return 0.5 - 0.5 * std::cos(std::numbers::pi * x); }

CodeRain::CodeRain(int w, int h, std::unique_ptr<RainRandom> rng) : w_(w), h_(h), rng_(std::move(rng)) {
    if (!rng_) rng_ = std::make_unique<Mt19937Random>();
}

char CodeRain::draw_symbol() {
    const int i = rng_->randint(0, static_cast<int>(kRainSymbols.size()) - 1);
    // Clamped again in case a substituted generator returns an index out of range.
    return kRainSymbols[static_cast<size_t>(std::clamp(i, 0, static_cast<int>(kRainSymbols.size()) - 1))];
}

void CodeRain::spawn() {
    if (static_cast<int>(glimmers_.size()) >= kRainMaxGlimmers) return;
    const int x_lo = kRainMinXPad, x_hi = w_ - kRainMinXPad;
    const int y_lo = kRainMinYPad, y_hi = h_ - kRainBottomMargin;
    if (x_lo > x_hi || y_lo > y_hi) return;  // an area this small has no room for glyphs
    Glyph g;
    g.x = rng_->randint(x_lo, x_hi);
    g.y = rng_->randint(y_lo, y_hi);
    g.ch = draw_symbol();
    g.dur = rng_->randint(kRainMinDur, kRainMaxDur);
    g.color = hex_color(40);
    g.t0 = clock_;
    g.id = next_id_++;
    glimmers_.push_back(std::move(g));
}

void CodeRain::tick() {
    clock_ += kRainFpsDelay;
    if (rng_->random() < kRainSpawnRate) spawn();
    std::vector<Glyph> alive;
    alive.reserve(glimmers_.size());
    for (Glyph& g : glimmers_) {
        // With dur 980, a glyph seven ticks old has p = 490 / 980 = 0.5 and a green of about 145.
        const double p = g.dur > 0 ? std::clamp(double(clock_ - g.t0) / g.dur, 0.0, 1.0) : 1.0;
        g.color = hex_color(50 + 190 * ease_in_out_sine(p));
        if (p > 0.35 && p < 0.65 && rng_->random() < kRainChangeChance) g.ch = draw_symbol();
        if (p < 1.0) alive.push_back(std::move(g));
    }
    // Survivors keep their birth order, so ids stay ascending, which
    // CodeRainCanvas::changed_glyphs() relies on.
    glimmers_ = std::move(alive);
}

}  // namespace zorv
