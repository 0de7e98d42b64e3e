// The code-rain background: glyphs born at random places that brighten from
// dark to bright green over their life, now and then change character, and
// vanish. This is the model; the canvas only draws what it holds.
#pragma once

#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace zorv {

inline constexpr std::string_view kRainSymbols = "01ABCDEFGHIJKLMNOPQRSTUVWXYZ<>/\\{}[]()*$#";
inline constexpr int kRainMaxGlimmers = 60;
inline constexpr double kRainSpawnRate = 0.25;
inline constexpr int kRainFpsDelay = 70;  // ms between ticks, and the clock's advance per tick
inline constexpr int kRainMinDur = 900;
inline constexpr int kRainMaxDur = 2000;
inline constexpr int kRainMinXPad = 8;
inline constexpr int kRainMinYPad = 60;
inline constexpr int kRainBottomMargin = 40;
inline constexpr double kRainChangeChance = 0.05;

// "#00gg60": green g cut to a whole number toward zero and clamped to 0..255.
std::string hex_color(double g);
// 0.5 - 0.5 cos(pi x): 0 at 0, 1 at 1.
double ease_in_out_sine(double x);

// The random draws of the animation, replaceable by tests.
class RainRandom {
public:
    virtual ~RainRandom() = default;
    virtual double random() = 0;                 // uniform in [0, 1)
    virtual int randint(int lo, int hi) = 0;     // uniform in lo..hi, both included
};

class Mt19937Random : public RainRandom {
public:
    Mt19937Random() : gen_(std::random_device{}()) {}
    explicit Mt19937Random(unsigned seed) : gen_(seed) {}
    double random() override { return std::uniform_real_distribution<double>(0.0, 1.0)(gen_); }
    int randint(int lo, int hi) override { return std::uniform_int_distribution<int>(lo, hi)(gen_); }

private:
    std::mt19937 gen_;
};

struct Glyph {
    int id = 0;       // stands for the canvas item that draws it
    long long t0 = 0; // clock at birth, ms
    int dur = 0;      // lifetime in clock ms
    int x = 0;        // centre
    int y = 0;
    char ch = '0';
    std::string color;
};

class CodeRain {
public:
    // Glyphs are born inside the w x h area, away from its edges.
    CodeRain(int w, int h, std::unique_ptr<RainRandom> rng = std::make_unique<Mt19937Random>());

    // One birth, unless the limit is reached or the area leaves no room.
    void spawn();
    // Advances the clock by 70 ms, maybe gives birth, ages every glyph.
    void tick();

    long long clock() const { return clock_; }
    const std::vector<Glyph>& glimmers() const { return glimmers_; }
    int width() const { return w_; }
    int height() const { return h_; }

private:
    char draw_symbol();

    int w_;
    int h_;
    std::unique_ptr<RainRandom> rng_;
    long long clock_ = 0;
    int next_id_ = 1;
    std::vector<Glyph> glimmers_;
};

}  // namespace zorv
