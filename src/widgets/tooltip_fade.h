// The fading tooltip's behaviour without the window toolkit: when its window
// is made, faded, moved and destroyed. The toolkit side supplies the window
// and the timer through TooltipHost and calls run_step when the timer fires,
// so the whole sequence can also be stepped by hand.
#pragma once

namespace zorv {

inline constexpr double kFadeStep = 0.12;
inline constexpr int kFadeIntervalMs = 16;
inline constexpr double kShownAlpha = 0.92;
inline constexpr double kFadeTolerance = 0.01;
inline constexpr int kTooltipOffsetX = 14;
inline constexpr int kTooltipOffsetY = 12;

class TooltipHost {
public:
    virtual ~TooltipHost() = default;
    // Makes the tooltip window at screen position (x, y) with opacity 0.0;
    // returns false when the platform refuses to set the opacity.
    virtual bool create_window(int x, int y) = 0;
    virtual void destroy_window() = 0;
    virtual void move_window(int x, int y) = 0;
    virtual void set_opacity(double alpha) = 0;
    // Arms the one pending fade step; a later call replaces it.
    virtual void schedule_step(int delay_ms) = 0;
    virtual void cancel_step() = 0;
};

class TooltipFade {
public:
    explicit TooltipFade(TooltipHost& host) : host_(host) {}

    // A new window at (x, y), fading in from 0.0 (any old one goes at once).
    void show(int x, int y);
    void move(int x, int y);
    // Fades out and destroys the window at the end, or at once.
    void hide(bool immediate = false);
    // The pending fade step, when its timer fires. Does nothing when no step
    // is pending.
    void run_step();

    bool has_window() const { return tw_; }
    double alpha() const { return alpha_; }
    bool fade_pending() const { return fade_job_; }
    double target() const { return target_; }

    void cancel_fade();
    void fade_to(double target, double step = kFadeStep, bool destroy_on_end = false);

private:
    void step_once();

    TooltipHost& host_;
    bool tw_ = false;
    double alpha_ = 0.0;
    bool fade_job_ = false;
    double target_ = 0.0;
    double step_ = kFadeStep;
    bool destroy_on_end_ = false;
};

}  // namespace zorv
