#include "widgets/view_axis.h"

#include <gtest/gtest.h>

namespace zorv {
namespace {

TEST(ParseViewCommand, TheScrollbarProtocol) {
    auto m = parse_view_command({"moveto", "0.25"});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind, ViewCommand::MoveTo);
    EXPECT_DOUBLE_EQ(m->fraction, 0.25);

    auto p = parse_view_command({"scroll", "-1", "pages"});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->kind, ViewCommand::Scroll);
    EXPECT_EQ(p->count, -1);
    EXPECT_EQ(p->what, ScrollWhat::Pages);

    auto u = parse_view_command({"scroll", "3", "units"});
    ASSERT_TRUE(u);
    EXPECT_EQ(u->count, 3);
    EXPECT_EQ(u->what, ScrollWhat::Units);

    const std::vector<std::vector<std::string>> bad = {
        {},  {"moveto"}, {"moveto", "x"}, {"scroll", "1"}, {"scroll", "1", "lines"}, {"scroll", "a", "units"},
        {"jump", "1"}, {"moveto", "0.5", "extra"},
    };
    for (const auto& args : bad) EXPECT_FALSE(parse_view_command(args)) << args.size();
}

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
    axis.scroll(-2, ScrollWhat::Units);
    EXPECT_EQ(axis.origin(), 200);
}

TEST_F(ViewAxisTest, OriginStaysInsideTheRegion) {
    axis.scroll(-5, ScrollWhat::Units);
    EXPECT_EQ(axis.origin(), 0);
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

TEST(ViewAxis, SmallViewStillScrollsOnePixelPerUnit) {
    ViewAxis a;
    a.set_view(5);
    a.set_region(100);
    a.scroll(2, ScrollWhat::Units);
    EXPECT_EQ(a.origin(), 2);
}

}  // namespace
}  // namespace zorv
