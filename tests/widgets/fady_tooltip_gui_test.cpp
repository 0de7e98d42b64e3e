/*
 * Drives fading tooltips by sending hand-made enter, leave, move and press events to widgets and
 * then reading the tooltip's state. The fixture builds a shown window with two icons, attaches a
 * tooltip to both and reaches the tooltip object through the binding found among the icon's
 * children. Most tests run the fade steps by hand, so opacities and step counts are exact, while
 * one lets the real timer run. Window lifetime is watched through QPointers, which turn null when
 * the tooltip window is destroyed.
 */
#include "widgets/fady_tooltip_widget.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>

namespace zorv {
namespace {

// An icon with hover handling of its own, as the account rows have.
class HoverIcon : public QLabel {
public:
    using QLabel::QLabel;
    int enters = 0;
    int leaves = 0;

protected:
    // Counts first and then passes the event on to QLabel, so the counters show whether events
    // still reach the widget once a tooltip is attached.
    void enterEvent(QEnterEvent* e) override {
        ++enters;
        QLabel::enterEvent(e);
    }
    void leaveEvent(QEvent* e) override {
        ++leaves;
        QLabel::leaveEvent(e);
    }
};

// The icons are children of root, a plain member, so they go when the fixture does. A test may
// delete an icon earlier, since a destroyed child leaves its parent's list.
class FadyTooltipTest : public ::testing::Test {
protected:
    void SetUp() override {
        root.resize(300, 200);
        icon = new HoverIcon("icon", &root);
        icon->setGeometry(10, 10, 40, 40);
        other = new HoverIcon("other", &root);
        other->setGeometry(100, 10, 40, 40);
        root.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
        attach_fady_tooltip(icon, "Launch RuneLite\nfor this account", &root);
        attach_fady_tooltip(other, "Rename", &root);
        tip = tooltip_of(icon);
        ASSERT_NE(tip, nullptr);
    }
    // Depends on the binding being a child object of the widget it serves; without one the result
    // is null, which SetUp asserts against.
    static FadyTooltip* tooltip_of(QWidget* w) {
        auto* b = w->findChild<FadyTooltipBinding*>();
        return b ? b->tooltip() : nullptr;
    }
    // The event goes straight to the widget and is handled before sendEvent returns. The real
    // pointer does not move, so the global point need not lie over the widget.
    static void enter(QWidget* w, QPoint global) {
        QEnterEvent e(w->mapFromGlobal(QPointF(global)), w->mapFromGlobal(QPointF(global)), QPointF(global));
        QApplication::sendEvent(w, &e);
    }
    static void leave(QWidget* w) {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(w, &e);
    }
    static void move(QWidget* w, QPoint global) {
        QMouseEvent e(QEvent::MouseMove, w->mapFromGlobal(QPointF(global)), QPointF(global), Qt::NoButton,
                      Qt::NoButton, {});
        QApplication::sendEvent(w, &e);
    }
    // The local point (5, 5) also decides which part is pressed on a widget with several: in the
    // strip test it falls in the Folder part, where x < 60.
    static void press(QWidget* w) {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::RightButton,
                      Qt::RightButton, {});
        QApplication::sendEvent(w, &e);
    }
    // Steps the pending fade by hand, like its timer would; returns how many
    // steps ran.
    static int run_out(FadyTooltip* t) {
        // The bound of 50 ends the loop if a fade never finishes, so such a fault shows as a wrong
        // count and not as a hang.
        int n = 0;
        while (t->fade_job && t->fade_job->isActive() && n < 50) {
            t->run_pending_step();
            ++n;
        }
        return n;
    }

    QWidget root;
    HoverIcon* icon = nullptr;
    HoverIcon* other = nullptr;
    FadyTooltip* tip = nullptr;
};

TEST_F(FadyTooltipTest, EnterShowsAFramelessTopWindowBesideThePointer) {
    enter(icon, QPoint(100, 50));
    ASSERT_TRUE(tip->tw);
    QWidget* w = tip->tw;
    EXPECT_TRUE(w->isWindow());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->parentWidget(), &root);
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w->testAttribute(Qt::WA_ShowWithoutActivating));
    // The window sits 14 px right of and 12 px below the pointer: (100 + 14, 50 + 12). The move to
    // (130, 70) below gives (144, 82) by the same offset.
    EXPECT_EQ(w->pos(), QPoint(114, 62));
    auto* label = w->findChild<QLabel*>("fady_tooltip_label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Launch RuneLite\nfor this account");
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(label->alignment() & Qt::AlignLeft);
    EXPECT_EQ(label->font().family(), "Consolas");
    EXPECT_EQ(label->font().pointSize(), 10);
    // Two lines of text plus 6 px above and below and the border: taller than one line.
    EXPECT_GT(w->height(), 2 * QFontMetrics(label->font()).lineSpacing() + 12);

    move(icon, QPoint(130, 70));
    EXPECT_EQ(w->pos(), QPoint(144, 82));
}

TEST_F(FadyTooltipTest, WhereOpacityIsRefusedItShowsFullyAndStillFadesOutInEightSteps) {
    tip->opacity_probe = [](QWidget*) { return false; };
    enter(icon, QPoint(20, 20));
    EXPECT_NEAR(tip->alpha(), 0.92, 1e-9);  // from 1.0 to rest in one step
    EXPECT_EQ(run_out(tip), 0);
    QPointer<QWidget> w = tip->tw;
    leave(icon);
    // A fade-out step takes 0.12 off: 0.92 falls to 0.80 within leave itself, then to 0.68, 0.56,
    // 0.44, 0.32, 0.20 and 0.08, and the eighth step passes zero and removes the window.
    EXPECT_EQ(run_out(tip), 7);  // plus the first step, which ran at once
    EXPECT_TRUE(w.isNull());
    EXPECT_FALSE(tip->tw);
}

TEST_F(FadyTooltipTest, OpacityRisesStepByStepAndFallsFromWhereItWas) {
    tip->opacity_probe = [](QWidget*) { return true; };
    enter(icon, QPoint(20, 20));
    QPointer<QWidget> w = tip->tw;
    ASSERT_TRUE(w);
    // Qt keeps a window's opacity in 1/255ths.
    const double q = 1.0 / 255 + 1e-9;
    // The first step runs inside enter, so the window is already at 0.12 before any timer tick.
    EXPECT_NEAR(w->windowOpacity(), 0.12, q);
    for (double want : {0.24, 0.36, 0.48}) {
        tip->run_pending_step();
        EXPECT_NEAR(w->windowOpacity(), want, q);
    }
    leave(icon);  // 48 ms in: the fade-in is cut short
    // The fall starts from the 0.48 reached, not from the resting 0.92, and its first step runs at
    // once: 0.48 - 0.12 = 0.36.
    EXPECT_NEAR(tip->alpha(), 0.36, 1e-9);
    for (double want : {0.24, 0.12}) {
        tip->run_pending_step();
        EXPECT_NEAR(w->windowOpacity(), want, q);
    }
    tip->run_pending_step();
    // No event loop runs between the step and this check, so the window has to be deleted
    // directly; a deferred delete would still be pending here.
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(run_out(tip), 0);
}

TEST_F(FadyTooltipTest, PressFadesOutWhileThePointerStays) {
    enter(icon, QPoint(20, 20));
    run_out(tip);
    QPointer<QWidget> w = tip->tw;
    press(icon);
    ASSERT_TRUE(w);  // fading, not gone
    move(icon, QPoint(25, 30));
    EXPECT_EQ(w->pos(), QPoint(39, 42));  // the fading window still follows
    run_out(tip);
    EXPECT_TRUE(w.isNull());
    move(icon, QPoint(26, 31));  // no new tooltip until the pointer re-enters
    EXPECT_FALSE(tip->tw);
    enter(icon, QPoint(26, 31));
    EXPECT_TRUE(tip->tw);
}

TEST_F(FadyTooltipTest, EnteringDuringFadeOutReplacesTheWindowAtOnce) {
    enter(icon, QPoint(20, 20));
    run_out(tip);
    leave(icon);
    tip->run_pending_step();
    QPointer<QWidget> old = tip->tw;
    ASSERT_TRUE(old);
    enter(icon, QPoint(21, 21));
    // The old window must be gone by the time enter returns, although its fade-out still had steps
    // left.
    EXPECT_TRUE(old.isNull());
    ASSERT_TRUE(tip->tw);
    EXPECT_NE(tip->tw.data(), old.data());
}

TEST_F(FadyTooltipTest, EachWidgetHasItsOwnTooltip) {
    FadyTooltip* tip2 = tooltip_of(other);
    ASSERT_NE(tip2, nullptr);
    ASSERT_NE(tip2, tip);
    enter(icon, QPoint(20, 20));
    run_out(tip);
    enter(other, QPoint(110, 20));
    ASSERT_TRUE(tip->tw);
    ASSERT_TRUE(tip2->tw);
    EXPECT_NE(tip->tw.data(), tip2->tw.data());
    // Only the icon's own fade may start here; the tooltip of the other widget has to stay up with
    // its text.
    leave(icon);
    run_out(tip);
    EXPECT_FALSE(tip->tw);
    EXPECT_TRUE(tip2->tw);
    EXPECT_EQ(tip2->tw->findChild<QLabel*>("fady_tooltip_label")->text(), "Rename");
}

TEST_F(FadyTooltipTest, TheWidgetKeepsItsOwnHoverHandling) {
    enter(icon, QPoint(20, 20));
    leave(icon);
    enter(icon, QPoint(20, 20));
    EXPECT_EQ(icon->enters, 2);
    EXPECT_EQ(icon->leaves, 1);
    // Qt delivers moves with no button held only to widgets that track the mouse, so a tooltip
    // could not follow the pointer without this.
    EXPECT_TRUE(icon->hasMouseTracking());
}

TEST_F(FadyTooltipTest, FadesRunOnTheOwnersTimer) {
    tip->opacity_probe = [](QWidget*) { return true; };
    enter(icon, QPoint(20, 20));
    ASSERT_TRUE(tip->fade_job);
    EXPECT_EQ(tip->fade_job->parent(), &root);
    EXPECT_EQ(tip->fade_job->interval(), 16);
    // The rise is 0.12 a step and stops at 0.92, so the eighth step adds only 0.08 to 0.84. At 16
    // ms a step that is far below the 5 s limit, which leaves room for a slow machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::fabs(tip->alpha() - 0.92) < 1e-9; }, 5000));
    QPointer<QWidget> w = tip->tw;
    leave(icon);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }, 5000));
}

TEST(FadyTooltipOwner, WithoutOwnerTheWidgetsWindowOwnsIt) {
    // Rows are built first and put into the window afterwards.
    auto* row_icon = new QLabel("icon");
    // The label has no parent yet and is its own window, so the owner has to be looked up later
    // than this call. After setParent, main_window owns the label and deletes it.
    attach_fady_tooltip(row_icon, "tip");
    QWidget main_window;
    main_window.resize(200, 100);
    row_icon->setParent(&main_window);
    main_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main_window));
    FadyTooltip* t = row_icon->findChild<FadyTooltipBinding*>()->tooltip();
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), QPointF(row_icon->mapToGlobal(QPoint(2, 2))));
    QApplication::sendEvent(row_icon, &e);
    EXPECT_EQ(t->root, &main_window);
    ASSERT_TRUE(t->tw);
    EXPECT_EQ(t->tw->parentWidget(), &main_window);
}

TEST_F(FadyTooltipTest, AWidgetThatGoesTakesItsTooltipWindow) {
    enter(icon, QPoint(20, 20));
    QPointer<QWidget> w = tip->tw;
    ASSERT_TRUE(w);
    // The tooltip window is a child of root, not of the icon, so Qt's parent ownership alone would
    // leave it on screen. Only the QPointer is read afterwards, as tip may have gone with the
    // icon.
    delete icon;  // e.g. the account list reloads under the pointer
    EXPECT_TRUE(w.isNull());
}

// A widget that draws its controls itself has one tooltip per part: the
// pointer moving from part to part leaves the one (its tooltip fades out)
// and enters the other; between the parts there is none.
TEST_F(FadyTooltipTest, EachPartOfAWidgetHasItsOwnTooltip) {
    auto* strip = new QWidget(&root);
    strip->setGeometry(10, 100, 200, 40);
    strip->show();
    // The function maps a local point to the text of its part: x below 60 is Folder, 60 to 119 is
    // Rename, and from 120 on there is no part.
    attach_fady_tooltip(
        strip, [](const QPoint& p) { return p.x() < 60 ? QString("Folder") : p.x() < 120 ? QString("Rename") : QString(); },
        &root);
    auto* binding = strip->findChild<FadyRegionTooltipBinding*>();
    ASSERT_NE(binding, nullptr);
    auto text_shown = [](FadyTooltip* t) {
        if (!t || !t->tw || !t->tw->isVisible()) return QString();
        return t->tw->findChild<QLabel*>("fady_tooltip_label")->text();
    };
    const QPoint origin = strip->mapToGlobal(QPoint(0, 0));
    enter(strip, origin + QPoint(20, 20));
    // Tooltips are looked up by their text. The pointers taken here and for Rename are used again
    // after later fades, so a tooltip object must outlive its window.
    FadyTooltip* folder = binding->tooltip("Folder");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(text_shown(folder), "Folder");
    EXPECT_EQ(folder->tw->pos(), origin + QPoint(20 + 14, 20 + 12));
    move(strip, origin + QPoint(30, 20));  // within the part: it follows
    EXPECT_EQ(folder->tw->pos(), origin + QPoint(30 + 14, 20 + 12));
    move(strip, origin + QPoint(80, 20));
    FadyTooltip* rename = binding->tooltip("Rename");
    ASSERT_NE(rename, nullptr);
    EXPECT_EQ(text_shown(rename), "Rename");
    // No leave event was sent: the move from x = 30 to x = 80 alone must have started this fade.
    run_out(folder);
    EXPECT_FALSE(folder->tw) << "the part left keeps its tooltip";
    move(strip, origin + QPoint(150, 20));
    run_out(rename);
    EXPECT_FALSE(rename->tw);
    // A press hides the tooltip, and it stays hidden over the same part.
    move(strip, origin + QPoint(20, 20));
    EXPECT_EQ(text_shown(folder), "Folder");
    press(strip);
    run_out(folder);
    move(strip, origin + QPoint(25, 20));
    EXPECT_FALSE(folder->tw);
    // Leaving the widget from a part hides that part's tooltip.
    move(strip, origin + QPoint(80, 20));
    leave(strip);
    run_out(rename);
    EXPECT_FALSE(rename->tw);
    EXPECT_EQ(binding->tooltip("nothing"), nullptr);
}

}  // namespace
}  // namespace zorv
