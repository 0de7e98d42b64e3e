/*
 * Checks how ViewAxis scrolls a 200-pixel view over a 1000-pixel region, where the origin can run
 * from 0 to 800. Relative scrolls, moves to a fraction and scrollbar commands all change the same
 * origin, so later steps in a test start from where the earlier ones left it. The sizes are set
 * before any scrolling, since the unit, the page and the limits depend on them.
 */
#include "widgets/view_axis.h"

#include <gtest/gtest.h>

namespace zorv {
namespace {

class ViewAxisTest : public ::testing::Test {
protected:
    void SetUp() override {
        axis.set_view(200);
        axis.set_region(1000);
    }
    ViewAxis axis;
};

TEST_F(ViewAxisTest, UnitsAreTenthsAndPagesNineTenthsOfTheView) {
    EXPECT_EQ(axis.unit(), 20);
    EXPECT_EQ(axis.page(), 180);
    axis.scroll(3, ScrollWhat::Units);
    EXPECT_EQ(axis.origin(), 60);
    axis.scroll(1, ScrollWhat::Pages);
    EXPECT_EQ(axis.origin(), 240);
    // Continues from 240: two units of 20 back give 200.
    axis.scroll(-2, ScrollWhat::Units);
    EXPECT_EQ(axis.origin(), 200);
}

TEST_F(ViewAxisTest, OriginStaysInsideTheRegion) {
    axis.scroll(-5, ScrollWhat::Units);
    EXPECT_EQ(axis.origin(), 0);
    // The largest origin is region minus view, 1000 - 200 = 800, however far the scroll asks.
    axis.scroll(1000, ScrollWhat::Pages);
    EXPECT_EQ(axis.origin(), 800);
    axis.moveto(0.5);
    EXPECT_EQ(axis.origin(), 500);
    axis.moveto(1.0);
    EXPECT_EQ(axis.origin(), 800);
    axis.moveto(-3.0);
    EXPECT_EQ(axis.origin(), 0);
    // Content shrinking under a scrolled view pulls the view back.
    axis.moveto(1.0);
    axis.set_region(500);
    EXPECT_EQ(axis.origin(), 300);
    // Region minus view would be 150 - 200 = -50 here; the origin is held at 0 instead.
    axis.set_region(150);
    EXPECT_EQ(axis.origin(), 0);
}

TEST_F(ViewAxisTest, FractionsAsTheScrollbarIsTold) {
    EXPECT_EQ(axis.fractions(), (std::pair<double, double>{0.0, 0.2}));
    axis.moveto(1.0);
    EXPECT_EQ(axis.fractions(), (std::pair<double, double>{0.8, 1.0}));
    axis.set_region(100);  // all of it fits
    EXPECT_EQ(axis.fractions(), (std::pair<double, double>{0.0, 1.0}));
    axis.set_region(0);
    EXPECT_EQ(axis.fractions(), (std::pair<double, double>{0.0, 1.0}));
}

// What a scrollbar asks: a move to a fraction of the region, a scroll by
// units or pages; both kept inside the region.
TEST_F(ViewAxisTest, CommandsOfTheScrollbar) {
    axis.apply(ViewCommand::move_to(0.25));
    EXPECT_EQ(axis.origin(), 250);
    axis.apply(ViewCommand::scroll(-1, ScrollWhat::Pages));
    EXPECT_EQ(axis.origin(), 250 - axis.page());
    axis.apply(ViewCommand::scroll(3, ScrollWhat::Units));
    EXPECT_EQ(axis.origin(), 250 - axis.page() + 3 * axis.unit());
    axis.apply(ViewCommand::move_to(2.0));
    EXPECT_EQ(axis.origin(), 800);
    axis.apply(ViewCommand::scroll(-100, ScrollWhat::Pages));
    EXPECT_EQ(axis.origin(), 0);
}

TEST(ViewAxis, SmallViewStillScrollsOnePixelPerUnit) {
    ViewAxis a;
    a.set_view(5);
    a.set_region(100);
    // A tenth of 5 is less than a whole pixel, so the unit is held at 1 and two units move the
    // origin by 2.
    a.scroll(2, ScrollWhat::Units);
    EXPECT_EQ(a.origin(), 2);
}

}  // namespace
}  // namespace zorv
