/*
 * Keeps one axis's scroll position in whole pixels. Changes to the region, view or origin end in
 * clamp, so the origin stays in range whichever order they come in.
 */
#include "widgets/view_axis.h"

#include <algorithm>
#include <cmath>

#include "widgets/scroll_math.h"

namespace zorv {

void ViewAxis::set_region(int region) {
    region_ = std::max(0, region);
    clamp();
}

void ViewAxis::set_view(int view) {
    view_ = std::max(0, view);
    clamp();
}

void ViewAxis::moveto(double fraction) {
    // NaN fails the comparison and so goes to the start, as minus infinity does.
    if (!std::isfinite(fraction)) fraction = fraction > 0 ? 1.0 : 0.0;
    fraction = std::clamp(fraction, 0.0, 1.0);
    origin_ = static_cast<int>(std::lround(fraction * region_));
    clamp();
}

void ViewAxis::scroll(int count, ScrollWhat what) {
    // Computed in 64 bits, since a large count times a page could overflow int.
    const long long delta = static_cast<long long>(count) * (what == ScrollWhat::Units ? unit() : page());
    origin_ = static_cast<int>(std::clamp<long long>(origin_ + delta, 0, region_));
    clamp();
}

void ViewAxis::apply(const ViewCommand& c) {
    if (c.kind == ViewCommand::MoveTo) moveto(c.fraction);
    else scroll(c.count, c.what);
}

int ViewAxis::unit() const { return std::max(1, view_ / 10); }
int ViewAxis::page() const { return std::max(1, view_ * 9 / 10); }

std::pair<double, double> ViewAxis::fractions() const {
    if (region_ <= 0) return {0.0, 1.0};
    const double first = static_cast<double>(origin_) / region_;
    const double last = std::min(1.0, static_cast<double>(origin_ + view_) / region_);
    return {first, last};
}

// With region 1000 and view 300 the origin stops at 700; the inner max gives 0 when the region is
// smaller than the view.
void ViewAxis::clamp() { origin_ = std::clamp(origin_, 0, std::max(0, region_ - view_)); }

}  // namespace zorv
