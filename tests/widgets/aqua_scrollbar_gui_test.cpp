/*
 * Checks the scrollbar's geometry, mouse handling and drawing through its public fields and the
 * commands it sends. The fixture's make() shows a bar whose callback appends to calls; press() and
 * drag_to() then act along the bar's long axis. The bar does not move itself on a drag: it sends a
 * command, and its fractions change only when set() is called. Most expected numbers follow from a
 * track inset by 4 pixels at each end, so a bar of 200 has a track of 192.
 */
#include "widgets/aqua_scrollbar_widget.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace zorv {
namespace {

using Args = ViewCommand;
ViewCommand moveto(double f) { return ViewCommand::move_to(f); }
ViewCommand pages(int n) { return ViewCommand::scroll(n, ScrollWhat::Pages); }

// Colour of row i in a gradient of n rows, cut down to whole numbers. Dividing by n - 1 makes the
// last row exactly b, and max() avoids a division by zero for a single row. Red from 106 to 36 at
// row 30 of 100 gives 106 - 70 * 30 / 99 = 84.8, so 84.
QRgb lerp_rgb(QRgb a, QRgb b, int i, int n) {
    const double t = double(i) / std::max(1, n - 1);
    auto l = [t](int x, int y) { return static_cast<int>(x + (y - x) * t); };
    return qRgba(l(qRed(a), qRed(b)), l(qGreen(a), qGreen(b)), l(qBlue(a), qBlue(b)), 255);
}

class AquaScrollbarTest : public ::testing::Test {
protected:
    AquaScrollbar* make(Qt::Orientation orient = Qt::Vertical, int length = 200, int thickness = 14) {
        bar = std::make_unique<AquaScrollbar>(nullptr, orient, [this](const Args& a) { calls.push_back(a); }, length,
                                              thickness);
        bar->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(bar.get()));
        // The pointer of an earlier test may rest where this window opens.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(bar.get(), &leave);
        return bar.get();
    }
    // 7 is the middle of the default thickness of 14, so the point lies on the bar across its
    // short side.
    void press(int along) {
        const QPoint p = bar->vertical() ? QPoint(7, along) : QPoint(along, 7);
        QTest::mousePress(bar.get(), Qt::LeftButton, {}, p);
    }
    // The event is sent directly, so the position may lie far outside the window. A move has no
    // button of its own; the held left button is given in the buttons state.
    void drag_to(int along) {
        const QPointF p = bar->vertical() ? QPointF(7, along) : QPointF(along, 7);
        QMouseEvent e(QEvent::MouseMove, p, bar->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(bar.get(), &e);
    }

    std::unique_ptr<AquaScrollbar> bar;
    std::vector<Args> calls;
};

// A thickness below 12 is raised to 12 in both orientations, and a larger one is kept. The length
// goes to the height of a vertical bar and to the width of a horizontal one.
TEST(AquaScrollbarConstruction, ThicknessIsAtLeastTwelve) {
    AquaScrollbar v(nullptr, Qt::Vertical, {}, 200, 8);
    EXPECT_EQ(v.thickness, 12);
    EXPECT_EQ(v.sizeHint(), QSize(12, 200));
    AquaScrollbar h(nullptr, Qt::Horizontal, {}, 150, 8);
    EXPECT_EQ(h.sizeHint(), QSize(150, 12));
    AquaScrollbar thick(nullptr, Qt::Vertical, {}, 200, 40);
    EXPECT_EQ(thick.sizeHint(), QSize(40, 200));
}

TEST_F(AquaScrollbarTest, WholeViewFillsTheTrack) {
    make();
    bar->set(0.0, 1.0);
    EXPECT_EQ(bar->img_thumb_pos, QPoint(4, 4));
    // 200 - 2 * 4 = 192 along the track and 14 - 2 * 4 = 6 across it.
    EXPECT_EQ(bar->img_thumb.size(), QSize(6, 192));
    // Resizing alone must update the length and redraw the thumb, without another set().
    bar->resize(14, 300);
    EXPECT_EQ(bar->length, 300);
    EXPECT_EQ(bar->img_thumb.size(), QSize(6, 292));
}

TEST_F(AquaScrollbarTest, SetTakesFractionsAndIgnoresWhatIsNoNumber) {
    make();
    bar->set(0.25, 0.5);
    EXPECT_EQ(bar->f, (std::pair<double, double>{0.25, 0.5}));
    // The thumb starts at 4 + 0.25 * 192 = 52.
    EXPECT_EQ(bar->img_thumb_pos, QPoint(4, 52));

    // A QImage gets a new cache key when its contents are changed or replaced, so an equal key
    // shows that nothing was redrawn.
    const qint64 key = bar->img_thumb.cacheKey();
    const double nan = std::nan("");
    for (auto [lo, hi] : {std::pair{nan, 0.5}, std::pair{0.1, nan}, std::pair{nan, nan}}) {
        bar->set(lo, hi);
        EXPECT_EQ(bar->f, (std::pair<double, double>{0.25, 0.5})) << lo << " " << hi;
        EXPECT_EQ(bar->img_thumb.cacheKey(), key) << "redrawn for " << lo << " " << hi;
    }
    bar->set(-1, 7);  // numbers out of range are clamped
    EXPECT_EQ(bar->f, (std::pair<double, double>{0.0, 1.0}));
}

TEST_F(AquaScrollbarTest, PressOnTheThumbDragsAndBesideItPages) {
    make();
    bar->set(0.25, 0.5);  // thumb from 52 to 100
    // The offset is the press position less the thumb's start at 52, so 99 gives 47. Both ends
    // count as thumb: 52 and 100 drag, while 51 and 101 page by one towards their side.
    struct Case {
        int at;
        bool drags;
        double offset;
        int page;
    } cases[] = {{51, false, 0, -1}, {52, true, 0, 0}, {99, true, 47, 0},
                 {100, true, 48, 0}, {101, false, 0, 1}, {3, false, 0, -1}, {199, false, 0, 1}};
    for (const Case& c : cases) {
        calls.clear();
        press(c.at);
        EXPECT_EQ(bar->drag_active, c.drags) << c.at;
        if (c.drags) {
            EXPECT_DOUBLE_EQ(bar->drag_offset, c.offset) << c.at;
            EXPECT_TRUE(calls.empty()) << c.at;
        } else {
            EXPECT_EQ(calls, (std::vector<Args>{pages(c.page)})) << c.at;
        }
        // Each press is released before the next case, since a drag left active would carry over.
        QTest::mouseRelease(bar.get(), Qt::LeftButton, {}, QPoint(7, c.at));
        EXPECT_FALSE(bar->drag_active);
        EXPECT_EQ(bar->drag_offset, 0.0);
    }
}

TEST_F(AquaScrollbarTest, DragMovesTheViewWithinItsRange) {
    make();
    bar->set(0.25, 0.5);
    press(60);  // 8 px into the thumb
    // 4 is the inset, 8 the grab offset and 96 half of the 192 track, so the view is asked to
    // start at 0.5.
    drag_to(4 + 8 + 96);
    // The view spans a quarter, so its start stops at 1 - 0.25 = 0.75 however far the pointer
    // goes; the next move stops at 0 in the same way.
    drag_to(5000);
    drag_to(-300);
    EXPECT_EQ(calls, (std::vector<Args>{moveto(0.5), moveto(0.75), moveto(0)}));
    EXPECT_EQ(bar->f, (std::pair<double, double>{0.25, 0.5}));  // the view answers through set()
    QTest::mouseRelease(bar.get(), Qt::LeftButton, {}, QPoint(7, 10));
    calls.clear();
    // After the release a move must send nothing, even with the button state still set in the
    // event.
    drag_to(100);
    EXPECT_TRUE(calls.empty());
}

TEST_F(AquaScrollbarTest, HorizontalBarWorksAlongX) {
    make(Qt::Horizontal);
    bar->set(0.5, 0.75);
    // The same sums along x: 4 + 0.5 * 192 = 100, and a quarter of 192 is 48 long.
    EXPECT_EQ(bar->img_thumb_pos, QPoint(100, 4));
    EXPECT_EQ(bar->img_thumb.size(), QSize(48, 6));
    // One pixel before the thumb, so it pages back.
    press(99);
    EXPECT_EQ(calls, (std::vector<Args>{pages(-1)}));
    QTest::mouseRelease(bar.get(), Qt::LeftButton, {}, QPoint(99, 7));
    press(110);
    EXPECT_TRUE(bar->drag_active);
    EXPECT_DOUBLE_EQ(bar->drag_offset, 10.0);
}

TEST_F(AquaScrollbarTest, WithoutCommandClicksOnlyTrackTheDrag) {
    // Built without a command. The thumb still takes presses and tracks the drag, but f stays as
    // set() left it.
    bar = std::make_unique<AquaScrollbar>(nullptr);
    bar->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bar.get()));
    bar->set(0.25, 0.5);
    press(10);
    EXPECT_FALSE(bar->drag_active);
    press(60);
    EXPECT_TRUE(bar->drag_active);
    drag_to(120);  // nothing to call, nothing breaks
    EXPECT_EQ(bar->f, (std::pair<double, double>{0.25, 0.5}));
}

TEST_F(AquaScrollbarTest, HoverSwitchesTheThumbColours) {
    make();
    bar->set(0.0, 0.5);
    const int h = bar->img_thumb.height();
    // The first and last rows show the two end colours of the gradient; x = 3 is in the middle of
    // the 6 pixel width, clear of the rounded corners.
    auto top = [&] { return bar->img_thumb.pixel(3, 0); };
    auto bottom = [&] { return bar->img_thumb.pixel(3, h - 1); };
    EXPECT_EQ(top(), qRgba(0x6a, 0xa8, 0xff, 255));
    EXPECT_EQ(bottom(), qRgba(0x24, 0x4f, 0xe0, 255));

    // Enter and leave events are sent by hand, so the result does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(7, 20), QPointF(7, 20), bar->mapToGlobal(QPointF(7, 20)));
    QApplication::sendEvent(bar.get(), &enter);
    EXPECT_TRUE(bar->hovered);
    EXPECT_EQ(top(), qRgba(0x85, 0xb8, 0xff, 255));
    EXPECT_EQ(bottom(), qRgba(0x2e, 0x5e, 0xf3, 255));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(bar.get(), &leave);
    EXPECT_FALSE(bar->hovered);
    EXPECT_EQ(top(), qRgba(0x6a, 0xa8, 0xff, 255));
}

// A thumb that only moves keeps its drawn image; a longer one is drawn anew,
// and its image is what a fresh bar draws for that span.
TEST_F(AquaScrollbarTest, MovedThumbKeepsItsImageAndResizedOneIsRedrawn) {
    make();
    bar->set(0.0, 0.5);
    const qint64 drawn = bar->img_thumb.cacheKey();
    const QPoint at = bar->img_thumb_pos;
    // The span is 0.5 both times, so only the position changes.
    bar->set(0.25, 0.75);
    EXPECT_EQ(bar->img_thumb.cacheKey(), drawn);
    EXPECT_GT(bar->img_thumb_pos.y(), at.y());
    bar->set(0.0, 0.8);
    EXPECT_NE(bar->img_thumb.cacheKey(), drawn);
    const QImage longer = bar->img_thumb;
    // Same length and thickness as the fixture's bar, so the two images can be compared pixel by
    // pixel.
    AquaScrollbar fresh(nullptr, Qt::Vertical, nullptr, 200, 14);
    fresh.set(0.0, 0.8);
    EXPECT_EQ(fresh.img_thumb, longer);
}

TEST_F(AquaScrollbarTest, FourteenThickBarHasAThinGlossFreeThumbWithGripsFromFourteenPixels) {
    // 208 - 2 * 4 = 200, so the thumb's length is simply the fraction times 200.
    make(Qt::Vertical, 208);  // track of 200 pixels
    const QRgb grip = qRgba(0x21, 0xff, 0xd0, 255);
    // The colours of a thumb that is not hovered; the leave event in make() sees to that state.
    const QRgb a = qRgb(0x6a, 0xa8, 0xff), b = qRgb(0x24, 0x4f, 0xe0);
    // 0.065 * 200 = 13 and 0.07 * 200 = 14 lie on either side of the length at which grips begin.
    struct Case {
        double last;
        int length;
        bool grips;
    } cases[] = {{0.065, 13, false}, {0.07, 14, true}, {0.5, 100, true}};
    for (const Case& c : cases) {
        bar->set(0.0, c.last);
        const QImage& img = bar->img_thumb;
        ASSERT_EQ(img.size(), QSize(6, c.length)) << c.last;
        bool any_grip = false;
        // Looks at the whole image, so the test does not depend on where the grips are placed.
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) any_grip |= img.pixel(x, y) == grip;
        EXPECT_EQ(any_grip, c.grips) << c.last;
        // Inside the inner stroke every pixel that is not a grip is the bare
        // gradient: no gloss.
        for (int y = 3; y < img.height() - 3; ++y)
            for (int x = 2; x <= 3; ++x)
                if (img.pixel(x, y) != grip) {
                    // The gradient runs over the thumb's own height, not the track's, so the
                    // expected colour depends on the case's length.
                    EXPECT_EQ(img.pixel(x, y), lerp_rgb(a, b, y, img.height())) << x << "," << y;
                }
    }
}

TEST(AquaScrollbarGloss, FortyThickBarGetsTheGloss) {
    AquaScrollbar bar(nullptr, Qt::Vertical, {}, 208, 40);
    bar.set(0.0, 0.5);
    const QImage& img = bar.img_thumb;
    // 40 - 2 * 4 = 32 across, and half of the 200 pixel track is 100 along.
    ASSERT_EQ(img.size(), QSize(32, 100));
    const QRgb plain = lerp_rgb(qRgb(0x6a, 0xa8, 0xff), qRgb(0x24, 0x4f, 0xe0), 30, 100);
    // The bare gradient has red 84 in row 30; the gloss must make the pixel in the middle column
    // brighter than that.
    EXPECT_GT(qRed(img.pixel(16, 30)), qRed(plain));
}

}  // namespace
}  // namespace zorv
