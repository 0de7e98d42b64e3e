/*
 * Runs a tooltip's fade as a chain of single steps. Each step moves the opacity towards the
 * target, passes it to the host and arms the next, until the target is reached; a fade-out then
 * destroys the window.
 */
#include "widgets/tooltip_fade.h"

#include <algorithm>
#include <cmath>

namespace zorv {

void TooltipFade::show(int x, int y) {
    hide(true);
    const bool opacity_ok = host_.create_window(x, y);
    tw_ = true;
    // Where the opacity cannot be set the window shows fully at once.
    alpha_ = opacity_ok ? 0.0 : 1.0;
    // The first step runs at once: the opacity goes 0.12, 0.24 and so on to 0.84, and the eighth
    // step stops at 0.92.
    fade_to(kShownAlpha);
}

void TooltipFade::move(int x, int y) {
    if (tw_) host_.move_window(x, y);
}

void TooltipFade::hide(bool immediate) {
    if (!tw_) return;
    if (immediate) {
        host_.destroy_window();
        tw_ = false;
        cancel_fade();
        return;
    }
    fade_to(0.0, kFadeStep, true);
}

void TooltipFade::cancel_fade() {
    if (fade_job_) host_.cancel_step();
    fade_job_ = false;
}

void TooltipFade::fade_to(double target, double step, bool destroy_on_end) {
    cancel_fade();
    if (!tw_) return;
    target_ = target;
    step_ = step;
    destroy_on_end_ = destroy_on_end;
    step_once();
}

void TooltipFade::run_step() {
    if (!fade_job_) return;
    // Cleared first because this timer is spent; step_once sets it again only when another step is
    // due.
    fade_job_ = false;
    step_once();
}

void TooltipFade::step_once() {
    if (!tw_) return;
    alpha_ = target_ > alpha_ ? std::min(target_, alpha_ + step_) : std::max(target_, alpha_ - step_);
    host_.set_opacity(alpha_);
    if (std::fabs(alpha_ - target_) <= kFadeTolerance) {
        if (destroy_on_end_ && target_ <= kFadeTolerance) hide(true);
        return;
    }
    fade_job_ = true;
    host_.schedule_step(kFadeIntervalMs);
}

}  // namespace zorv
