/*
 * Shows real scrollable frames in windows and checks how they size their bars, clamp their scroll
 * positions and share out wheel events. The first tests fill a lone frame with rows and read the
 * canvas axes and bar fractions after the layout has settled. The routing tests build a window of
 * nested scrollable widgets, install a router as an application-wide event filter, send wheel
 * events to what lies at a screen position and compare the scroll positions before and after. The
 * last tests work on the frame registry, which is static state shared across tests, so they reset
 * it to get a known binding.
 */
#include "widgets/scrollable_frame_widget.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "widgets/wheel_router_widget.h"

namespace zorv {
namespace {

// Stacks a fixed-size row under the earlier ones. The first call creates the layout and later
// calls find it again through the cast, so the content widget must have either no layout or a
// vertical box. The row belongs to the content widget; the returned pointer serves to resize it
// later.
QWidget* add_row(ScrollableFrame* f, int w, int h) {
    auto* layout = qobject_cast<QVBoxLayout*>(f->scrollable_frame->layout());
    if (!layout) {
        layout = new QVBoxLayout(f->scrollable_frame);
        // Without margins and spacing the content measures exactly the sum of its rows, which the
        // tests count on: 40 rows of 20 pixels give a region of 800.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    auto* row = new QLabel("row", f->scrollable_frame);
    row->setFixedSize(w, h);
    layout->addWidget(row);
    return row;
}

// One pass is not enough: a layout change can post further resize events, and showing or hiding a
// bar resizes the canvas in turn. Read geometry only after this has run.
void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// Gives each test a frame of its own, shown as a top-level window of 260 x 320, so sizes can be
// stated as exact pixels.
class ToggleHsbTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = std::make_unique<ScrollableFrame>(nullptr);
        frame->resize(260, 320);
        frame->show();
        // Sizes are reliable only once the window is on screen and the first resize and show
        // events have been handled.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        settle();
    }
    std::unique_ptr<ScrollableFrame> frame;
};

TEST_F(ToggleHsbTest, StartsWithTheDefaultGridAndRegisters) {
    EXPECT_EQ(frame->canvas->sizeHint(), QSize(260, 320));
    // Frames register themselves on construction, the newest at the back.
    EXPECT_EQ(ScrollableFrame::registry().frames().back(), frame.get());
    EXPECT_EQ(frame->vsb->thickness, 14);
    EXPECT_EQ(frame->vsb->orient, Qt::Vertical);
    EXPECT_EQ(frame->hsb->orient, Qt::Horizontal);
    EXPECT_TRUE(frame->hsb->isHidden());  // the first size event found it not needed
    EXPECT_TRUE(frame->corner->isHidden());
    // The vertical bar takes its 14 pixels from the canvas, while the hidden horizontal one takes
    // none from the height.
    EXPECT_EQ(frame->canvas->width(), 260 - 14);
    EXPECT_EQ(frame->canvas->height(), 320);
}

// Walks the row width across the threshold. With a view of 246 pixels, rows of 226 and 247 show no
// bar and one of 248 does.
TEST_F(ToggleHsbTest, BarAndCornerOnlyForContentWiderThanTheView) {
    const int view = frame->canvas->width();
    QWidget* row = add_row(frame.get(), view - 20, 30);
    settle();
    EXPECT_TRUE(frame->hsb->isHidden());
    EXPECT_TRUE(frame->corner->isHidden());
    EXPECT_EQ(frame->canvas->x_axis().origin(), 0);
    EXPECT_EQ(frame->scrollable_frame->width(), view);  // the inner frame spans the view

    row->setFixedWidth(view + 1);  // one pixel of slack: still no bar
    settle();
    EXPECT_TRUE(frame->hsb->isHidden());

    row->setFixedWidth(view + 2);
    settle();
    EXPECT_FALSE(frame->hsb->isHidden());
    EXPECT_FALSE(frame->corner->isHidden());
    EXPECT_EQ(frame->canvas->height(), 320 - 14);
    // The corner fills the 14 x 14 square where the two bars would meet, at (246, 306) in this
    // frame.
    EXPECT_EQ(frame->corner->geometry(), QRect(view, 320 - 14, 14, 14));

    // Scrolled right, then the content narrows again: bar gone, view at the left.
    row->setFixedWidth(view + 200);
    settle();
    // Asks for the very end, but the origin stops where the view ends with the content: (view +
    // 200) - view = 200.
    frame->hsb->command(ViewCommand::move_to(1));
    EXPECT_EQ(frame->canvas->x_axis().origin(), 200);
    EXPECT_EQ(frame->scrollable_frame->x(), -200);  // all of the wide row can be reached
    row->setFixedWidth(view - 50);
    settle();
    EXPECT_TRUE(frame->hsb->isHidden());
    EXPECT_TRUE(frame->corner->isHidden());
    EXPECT_EQ(frame->canvas->x_axis().origin(), 0);
    EXPECT_EQ(frame->scrollable_frame->x(), 0);
}

// Checks the bar's fractions against the canvas origin. The view shows 320 of 800 pixels, so the
// visible part ends at 0.4; a page is 0.9 * 320 = 288 pixels.
TEST_F(ToggleHsbTest, RowsDriveTheScrollRegionAndTheBar) {
    for (int i = 0; i < 40; ++i) add_row(frame.get(), 100, 20);
    settle();
    EXPECT_EQ(frame->canvas->y_axis().region(), 800);
    EXPECT_EQ(frame->scrollable_frame->height(), 800);
    EXPECT_NEAR(frame->vsb->f.second, 320.0 / 800.0, 1e-9);
    frame->vsb->command(ViewCommand::scroll(1, ScrollWhat::Pages));  // nine tenths of the view
    EXPECT_EQ(frame->canvas->y_axis().origin(), 288);
    EXPECT_EQ(frame->scrollable_frame->y(), -288);
    EXPECT_NEAR(frame->vsb->f.first, 288.0 / 800.0, 1e-9);
    // 0.9 of 800 would be 720, but the last origin that still fills the view is 800 - 320 = 480.
    frame->vsb->command(ViewCommand::move_to(0.9));  // clamped: the view ends with the content
    EXPECT_EQ(frame->canvas->y_axis().origin(), 480);
    EXPECT_NEAR(frame->vsb->f.second, 1.0, 1e-9);
}

// A widget counts as its own descendant, the relation runs only from child to ancestor, and null
// on either side gives false.
TEST(ScrollableFrameStatics, IsDescendant) {
    QWidget top;
    auto* mid = new QWidget(&top);
    auto* leaf = new QWidget(mid);
    QWidget other;
    EXPECT_TRUE(ScrollableFrame::is_descendant(leaf, leaf));
    EXPECT_TRUE(ScrollableFrame::is_descendant(leaf, mid));
    EXPECT_TRUE(ScrollableFrame::is_descendant(leaf, &top));
    EXPECT_FALSE(ScrollableFrame::is_descendant(mid, leaf));
    EXPECT_FALSE(ScrollableFrame::is_descendant(leaf, &other));
    EXPECT_FALSE(ScrollableFrame::is_descendant(leaf, nullptr));
    EXPECT_FALSE(ScrollableFrame::is_descendant(nullptr, &top));
    // Three notches towards the user, at 120 each, make three positive steps, which means
    // downwards.
    EXPECT_EQ(ScrollableFrame::steps_from_delta(-360), 3);
}

// A window like the main one: a default frame holding a text pane, a list, a
// nested frame and plain rows, and a button outside any frame.
class WheelRoutingTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        button = new QPushButton("Create", window.get());
        layout->addWidget(button);
        outer = new ScrollableFrame(window.get(), 300, 500);
        layout->addWidget(outer);

        auto* content = new QVBoxLayout(outer->scrollable_frame);
        content->setContentsMargins(0, 0, 0, 0);
        content->setSpacing(0);
        text = new QPlainTextEdit(outer->scrollable_frame);
        // Far more lines than 100 pixels can show, so the pane has room to scroll; the list and
        // the nested frame are overfilled for the same reason.
        for (int i = 0; i < 200; ++i) text->appendPlainText(QString("log line %1").arg(i));
        text->setFixedHeight(100);
        content->addWidget(text);
        list = new QListWidget(outer->scrollable_frame);
        for (int i = 0; i < 200; ++i) list->addItem(QString("item %1").arg(i));
        list->setFixedHeight(100);
        content->addWidget(list);
        // Made after the outer frame, as a nested frame always is.
        inner = new ScrollableFrame(outer->scrollable_frame, 200, 120);
        inner->setFixedHeight(120);
        content->addWidget(inner);
        auto* inner_rows = new QVBoxLayout(inner->scrollable_frame);
        for (int i = 0; i < 60; ++i) inner_rows->addWidget(new QLabel(QString("inner %1").arg(i)));
        plain_row = new QLabel("plain row", outer->scrollable_frame);
        plain_row->setFixedHeight(40);
        content->addWidget(plain_row);
        auto* wide = new QLabel("wide row", outer->scrollable_frame);
        // Wider than the 320-pixel window, which gives the outer frame a horizontal range for the
        // shift cases.
        wide->setFixedSize(900, 40);
        content->addWidget(wide);
        for (int i = 0; i < 300; ++i) content->addWidget(new QLabel(QString("row %1").arg(i)));

        window->resize(320, 560);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        settle();
        router = new WheelRouter(outer, window.get());
        // On the application object the filter sees a wheel event before the widget it is sent to,
        // so it can take over from that widget's own scrolling.
        qApp->installEventFilter(router);
    }
    void TearDown() override {
        // The filter comes off while the router is certainly still alive; only then does the
        // window go, with the widgets in it.
        qApp->removeEventFilter(router);
        window.reset();
    }

    // A wheel event at the centre of the visible part of `over`, delivered as
    // Qt delivers it: to the widget found at that screen position.
    void wheel(QWidget* over, int delta, Qt::KeyboardModifiers mods = {}) {
        // The centre of the full rectangle may be clipped away by a parent, and the event would
        // then land on some other widget.
        const QRect visible = visible_rect(over);
        ASSERT_FALSE(visible.isEmpty()) << "not on screen";
        const QPoint global = over->mapToGlobal(visible.center());
        QWidget* target = QApplication::widgetAt(global);
        ASSERT_NE(target, nullptr) << "nothing found under the pointer";
        // The hit may be a child such as a viewport, but it must lie within the wanted widget. A
        // failed assertion leaves only this helper: the calling test runs on without the event.
        ASSERT_TRUE(ScrollableFrame::is_descendant(target, over))
            << "found " << target->metaObject()->className() << " instead";
        QWheelEvent ev(target->mapFromGlobal(QPointF(global)), QPointF(global), QPoint(), QPoint(0, delta),
                       Qt::NoButton, mods, Qt::NoScrollPhase, false);
        // Delivery is synchronous, so the scroll positions can be read as soon as this returns.
        QApplication::sendEvent(target, &ev);
    }

    // The part of w that its parents do not clip away, in w's coordinates.
    static QRect visible_rect(QWidget* w) {
        // Each parent's rectangle is moved into w's coordinates and intersected. If w sits at y =
        // -30 in its parent, the parent's origin maps to y = 30 and the top 30 rows drop out. A
        // widget scrolled wholly out of view gives an empty rectangle.
        QRect r = w->rect();
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            r &= QRect(w->mapFrom(p, QPoint(0, 0)), p->size());
        return r;
    }

    // All scroll positions at once, so that a case also fails when a view moves that should have
    // stayed still. The expected changes are filled in by position, so the field order must match
    // the case table and snap().
    struct Snapshot {
        int text_v, text_h, list_v, inner_y, outer_y, outer_x;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snap() const {
        return {text->verticalScrollBar()->value(), text->horizontalScrollBar()->value(),
                list->verticalScrollBar()->value(),  inner->canvas->y_axis().origin(),
                outer->canvas->y_axis().origin(),    outer->canvas->x_axis().origin()};
    }

    std::unique_ptr<QWidget> window;
    // The window owns these widgets; the pointers hold only until TearDown resets it.
    QPushButton* button = nullptr;
    ScrollableFrame* outer = nullptr;
    ScrollableFrame* inner = nullptr;
    QPlainTextEdit* text = nullptr;
    QListWidget* list = nullptr;
    QLabel* plain_row = nullptr;
    WheelRouter* router = nullptr;
};

// One notch moves the text pane or list by one scroll bar value and a frame by one of its units, a
// tenth of the outer canvas height. Shift over the text pane moves nothing, not even the outer
// frame around it.
TEST_F(WheelRoutingTest, EachPlaceScrollsItsOwnView) {
    const int outer_unit = outer->canvas->y_axis().unit();
    const int inner_unit = inner->canvas->y_axis().unit();
    ASSERT_EQ(outer_unit, outer->canvas->height() / 10);
    struct Case {
        const char* where;
        QWidget* over;
        int delta;
        Qt::KeyboardModifiers mods;
        Snapshot change;  // expected difference from before
    } cases[] = {
        {"text pane", text, -120, {}, {1, 0, 0, 0, 0, 0}},
        {"text pane, 3 notches", text, -360, {}, {3, 0, 0, 0, 0, 0}},
        {"list", list, -240, {}, {0, 0, 2, 0, 0, 0}},
        {"nested frame", inner, -120, {}, {0, 0, 0, inner_unit, 0, 0}},
        {"plain row", plain_row, -360, {}, {0, 0, 0, 0, 3 * outer_unit, 0}},
        {"button outside", button, -120, {}, {0, 0, 0, 0, outer_unit, 0}},
        {"shift over text pane", text, -120, Qt::ShiftModifier, {0, 0, 0, 0, 0, 0}},
        {"shift over a row", plain_row, -240, Qt::ShiftModifier, {0, 0, 0, 0, 0, 2 * outer->canvas->x_axis().unit()}},
        {"shift over button", button, 120, Qt::ShiftModifier, {0, 0, 0, 0, 0, -outer->canvas->x_axis().unit()}},
    };
    // The horizontal position is not reset between cases, so their order matters: "shift over a
    // row" goes two units right, which gives "shift over button" room to go one unit back.
    for (const Case& c : cases) {
        // Every view back at its start, every target in view.
        outer->canvas->yview_moveto(0.0);
        // A nested frame or pane left scrolled by an earlier case could reach its end and move
        // less than expected.
        inner->canvas->yview_moveto(0.0);
        text->verticalScrollBar()->setValue(0);  // appending left it at the end
        list->verticalScrollBar()->setValue(0);
        const Snapshot before = snap();
        wheel(c.over, c.delta, c.mods);
        const Snapshot after = snap();
        const Snapshot diff{after.text_v - before.text_v, after.text_h - before.text_h,
                            after.list_v - before.list_v, after.inner_y - before.inner_y,
                            after.outer_y - before.outer_y, after.outer_x - before.outer_x};
        EXPECT_EQ(diff, c.change) << c.where << ": text " << diff.text_v << "/" << diff.text_h << " list "
                                  << diff.list_v << " inner " << diff.inner_y << " outer " << diff.outer_y << "/"
                                  << diff.outer_x;
    }
}

// Starts 60 units down because positive deltas scroll up and need room. The button lies outside
// the frame, so it stays under the pointer while the content moves.
TEST_F(WheelRoutingTest, SmallDeltasAddUpToOneUnitPerNotch) {
    const int unit = outer->canvas->y_axis().unit();
    outer->canvas->yview_scroll(60, ScrollWhat::Units);
    const int start = outer->canvas->y_axis().origin();
    ASSERT_EQ(start, 60 * unit);
    for (int i = 0; i < 3; ++i) wheel(button, 30);
    EXPECT_EQ(outer->canvas->y_axis().origin(), start) << "three quarters of a notch: not yet";
    wheel(button, 30);
    EXPECT_EQ(outer->canvas->y_axis().origin(), start - unit) << "a notch's worth: one unit";
    // 12 * 10 = 120, one more notch's worth, counted from nothing because the four events of 30
    // left no remainder.
    for (int i = 0; i < 12; ++i) wheel(button, 10);
    EXPECT_EQ(outer->canvas->y_axis().origin(), start - 2 * unit);
    wheel(button, 120);
    EXPECT_EQ(outer->canvas->y_axis().origin(), start - 3 * unit);
}

// A pick names either a widget that scrolls itself or a frame. The parts of a text pane or list,
// such as viewport and scroll bar, resolve to the whole widget; places outside any frame fall back
// to the default, which may be null.
TEST_F(WheelRoutingTest, TargetsUnderThePointer) {
    auto pick = [&](QWidget* w) { return WheelRouter::pick_frame_under_cursor(w, outer); };
    EXPECT_EQ(pick(text->viewport()).widget, text);
    EXPECT_EQ(pick(text->viewport()).frame, nullptr);
    EXPECT_EQ(pick(text->verticalScrollBar()).widget, text);
    EXPECT_EQ(pick(list->viewport()).widget, list);
    EXPECT_EQ(pick(inner->scrollable_frame).frame, inner);
    EXPECT_EQ(pick(inner->vsb).frame, outer);  // the inner bar lies in the outer frame only
    EXPECT_EQ(pick(plain_row).frame, outer);
    EXPECT_EQ(pick(button).frame, outer);  // default
    EXPECT_EQ(pick(nullptr).frame, outer);
    EXPECT_EQ(WheelRouter::pick_frame_under_cursor(button, nullptr).frame, nullptr);

    // A text pane on a frame's canvas itself is not reached past the canvas.
    QWidget* lone = new QWidget(outer->canvas);
    EXPECT_EQ(pick(lone).frame, outer);
}

TEST_F(WheelRoutingTest, NothingUnderThePointerScrollsTheDefaultFrame) {
    // The third argument replaces the lookup of the widget at a screen point, so the coordinates
    // passed to on_wheel() play no part here.
    WheelRouter nowhere(outer, nullptr, [](const QPoint&) { return nullptr; });
    const int before = outer->canvas->y_axis().origin();
    EXPECT_TRUE(nowhere.on_wheel(QPoint(5, 5), -120));
    EXPECT_EQ(outer->canvas->y_axis().origin(), before + outer->canvas->y_axis().unit());
    WheelRouter no_default(nullptr, nullptr, [](const QPoint&) { return nullptr; });
    // With neither a widget under the pointer nor a default frame, the router reports the wheel as
    // not handled.
    EXPECT_FALSE(no_default.on_wheel(QPoint(5, 5), -120));
    EXPECT_FALSE(no_default.on_shift_wheel(QPoint(5, 5), -120));
}

TEST_F(WheelRoutingTest, DestroyedFramesDropOutOfTheRouting) {
    // Deleting a child directly also detaches it from its parent, so the window will not delete it
    // again.
    delete inner;
    inner = nullptr;
    EXPECT_EQ(WheelRouter::pick_frame_under_cursor(plain_row, outer).frame, outer);
    // The snapshot reads the inner frame, so check the outer one directly.
    const int before = outer->canvas->y_axis().origin();
    wheel(plain_row, -120);
    EXPECT_EQ(outer->canvas->y_axis().origin(), before + outer->canvas->y_axis().unit());
}

TEST(GlobalWheelBinding, OnlyTheFirstCallBinds) {
    // Frames and a binding from earlier tests may still be registered; the assertions below need
    // an unbound start.
    ScrollableFrame::registry().reset();
    EXPECT_FALSE(ScrollableFrame::registry().bound());
    EXPECT_EQ(ScrollableFrame::global_router(), nullptr);
    QWidget root;
    auto* first = new ScrollableFrame(&root);
    auto* second = new ScrollableFrame(&root);
    ScrollableFrame::bind_global_mousewheel(&root, first);
    EXPECT_TRUE(ScrollableFrame::registry().bound());
    WheelRouter* router = ScrollableFrame::global_router();
    ASSERT_NE(router, nullptr);
    EXPECT_EQ(router->default_frame(), first);
    // A later call is ignored altogether: it neither replaces the router nor changes its default
    // frame.
    ScrollableFrame::bind_global_mousewheel(&root, second);
    EXPECT_EQ(ScrollableFrame::global_router(), router);
    EXPECT_EQ(router->default_frame(), first);
}

TEST(GlobalWheelBinding, ResetUnbindsAndForgetsTheFrames) {
    QWidget root;
    auto* frame = new ScrollableFrame(&root);
    ScrollableFrame::bind_global_mousewheel(&root, frame);
    // A QPointer turns null when its object is destroyed, so the check after the reset shows that
    // the router was deleted and not merely forgotten.
    QPointer<WheelRouter> router = ScrollableFrame::global_router();
    ASSERT_TRUE(router);
    ScrollableFrame::registry().reset();
    EXPECT_FALSE(router) << "the router goes with the binding";
    EXPECT_TRUE(ScrollableFrame::registry().frames().empty());
    // The first frame still exists under root but is no longer registered, so this one becomes
    // both the newest entry and the default.
    auto* again = new ScrollableFrame(&root);
    ScrollableFrame::bind_global_mousewheel(&root, again);
    ASSERT_NE(ScrollableFrame::global_router(), nullptr);
    EXPECT_EQ(ScrollableFrame::global_router()->default_frame(), again) << "bound anew after a reset";
    EXPECT_EQ(ScrollableFrame::registry().frames().back(), again);
}

}  // namespace
}  // namespace zorv
