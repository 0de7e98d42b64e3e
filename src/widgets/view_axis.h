// The view of a scrolling canvas along one axis, and what a scrollbar asks
// of it: move to a fraction, or scroll by units or pages.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorv {

enum class ScrollWhat { Units, Pages };

struct ViewCommand {
    enum Kind { MoveTo, Scroll } kind = MoveTo;
    double fraction = 0.0;  // MoveTo
    int count = 0;          // Scroll
    ScrollWhat what = ScrollWhat::Units;

    static ViewCommand move_to(double fraction) { return {MoveTo, fraction, 0, ScrollWhat::Units}; }
    static ViewCommand scroll(int count, ScrollWhat what) { return {Scroll, 0.0, count, what}; }
    bool operator==(const ViewCommand&) const = default;
};

// One axis of a canvas: a scroll region of `region` pixels seen through a
// window of `view` pixels starting at `origin`. The origin is kept inside the
// region (0 when the region fits the view).
class ViewAxis {
public:
    int region() const { return region_; }
    int view() const { return view_; }
    int origin() const { return origin_; }

    void set_region(int region);
    void set_view(int view);
    void moveto(double fraction);
    void scroll(int count, ScrollWhat what);
    void apply(const ViewCommand& c);

    // A unit is one tenth of the view, a page nine tenths; both at least 1.
    int unit() const;
    int page() const;
    // First and last visible fraction of the region, as the scrollbar is told.
    std::pair<double, double> fractions() const;

private:
    void clamp();
    int region_ = 0;
    int view_ = 0;
    int origin_ = 0;
};

}  // namespace zorv
