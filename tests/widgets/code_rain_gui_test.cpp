#include "widgets/code_rain_widget.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <deque>

namespace zorv {
namespace {

TEST(CodeRainCanvas, LiesUnderEverythingAndFollowsTheWindow) {
    QWidget root;
    root.resize(500, 900);
    auto* button = new QPushButton("Create", &root);
    button->setGeometry(50, 50, 100, 30);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));

    QWidget* canvas = init_matrix_fireflies(&root, 440, 800);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->parentWidget(), &root);
    EXPECT_EQ(canvas->geometry(), QRect(0, 0, 500, 900));
    EXPECT_EQ(canvas->sizeHint(), QSize(440, 800));
    EXPECT_TRUE(canvas->isVisible());
    // Lowest in the stacking order: the first child widget.
    QWidget* first = nullptr;
    for (QObject* o : root.children())
        if (o->isWidgetType()) {
            first = static_cast<QWidget*>(o);
            break;
        }
    EXPECT_EQ(first, canvas);
    EXPECT_EQ(root.childAt(60, 60), button);
    EXPECT_EQ(root.childAt(300, 300), nullptr);  // no clicks land on the background
    EXPECT_EQ(canvas->focusPolicy(), Qt::NoFocus);

    auto* rain = qobject_cast<CodeRainCanvas*>(canvas);
    ASSERT_NE(rain, nullptr);
    EXPECT_EQ(rain->model().clock(), 70);  // the first tick ran at once
    EXPECT_EQ(rain->model().width(), 440);
    EXPECT_EQ(rain->model().height(), 800);

    root.resize(600, 1000);
    EXPECT_EQ(canvas->geometry(), QRect(0, 0, 600, 1000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return rain->model().clock() >= 280; }, 5000));
}

// No ticks while nobody can see the window (hidden or minimised); the
// animation goes on from where it stopped when the window is back. Before
// the window is first shown it waits the same way.
TEST(CodeRainCanvas, PausesWhileTheWindowIsHiddenOrMinimised) {
    QWidget root;
    root.resize(440, 800);
    auto* rain = qobject_cast<CodeRainCanvas*>(init_matrix_fireflies(&root, 440, 800));
    ASSERT_NE(rain, nullptr);
    EXPECT_FALSE(rain->running()) << "ticking before the window is shown";
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    EXPECT_TRUE(rain->running());
    struct Away {
        const char* what;
        void (QWidget::*leave)();
        void (QWidget::*back)();
    };
    const Away ways[] = {{"hidden", &QWidget::hide, &QWidget::show},
                         {"minimised", &QWidget::showMinimized, &QWidget::showNormal}};
    for (const Away& w : ways) {
        SCOPED_TRACE(w.what);
        (root.*w.leave)();
        QApplication::processEvents();
        EXPECT_FALSE(rain->running());
        const long long clock = rain->model().clock();
        QTest::qWait(250);
        EXPECT_EQ(rain->model().clock(), clock);
        (root.*w.back)();
        EXPECT_TRUE(QTest::qWaitFor([&] { return rain->model().clock() >= clock + 140; }, 5000));
    }
}

class BirthAt : public RainRandom {
public:
    std::deque<int> ints{120, 200, 2, 2000};  // x, y, 'A', lifetime
    bool born = false;
    double random() override {
        if (born) return 0.99;
        born = true;
        return 0.0;
    }
    int randint(int lo, int) override {
        if (ints.empty()) return lo;
        int v = ints.front();
        ints.pop_front();
        return v;
    }
};

TEST(CodeRainCanvas, DrawsTheModelsGlyphsCentredOnTheirPlace) {
    QWidget root;
    root.resize(440, 800);
    auto* canvas = new CodeRainCanvas(&root, 440, 800, std::make_unique<BirthAt>());
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    for (int i = 0; i < 14; ++i) canvas->tick();  // bright by mid-life
    ASSERT_EQ(canvas->model().glimmers().size(), 1u);
    const Glyph& g = canvas->model().glimmers()[0];
    EXPECT_EQ(g.ch, 'A');
    const QImage img = canvas->grab().toImage();
    const QRect cell = canvas->glyph_rect(120, 200);
    EXPECT_TRUE(cell.contains(120, 200));
    EXPECT_NEAR(cell.center().x(), 120, 1);
    EXPECT_NEAR(cell.center().y(), 200, 1);
    int greenest = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x) greenest = std::max(greenest, qGreen(img.pixel(x, y)));
    EXPECT_GT(greenest, 0x60);
    EXPECT_EQ(img.pixel(300, 600), QColor("#0a0f1a").rgb());  // background elsewhere
}

// Counts the paints a widget gets.
class PaintCount : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// A glyph under a widget marked as covering it (an opaque pane, a rounded
// button's body) is hidden: its ticks repaint neither the canvas there nor
// the widget. A glyph in an uncovered place repaints as before.
TEST(CodeRainCanvas, GlyphsUnderMarkedWidgetsRepaintNothing) {
    for (bool covered : {true, false}) {
        QWidget root;
        root.resize(440, 800);
        auto* canvas = new CodeRainCanvas(&root, 440, 800, std::make_unique<BirthAt>());  // a glyph at (120, 200)
        auto* pane = new QWidget(&root);
        pane->setGeometry(covered ? QRect(60, 150, 200, 100) : QRect(300, 500, 100, 100));
        mark_rain_cover(pane, 12);
        PaintCount canvas_paints, pane_paints;
        root.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
        QApplication::processEvents();
        canvas->installEventFilter(&canvas_paints);
        pane->installEventFilter(&pane_paints);
        for (int i = 0; i < 5; ++i) {
            canvas->tick();
            QApplication::processEvents();
        }
        ASSERT_EQ(canvas->model().glimmers().size(), 1u);
        EXPECT_EQ(canvas_paints.paints == 0, covered);
        EXPECT_EQ(pane_paints.paints, 0);
    }
}

// A tick repaints a glyph only when its look changes: at its birth, when its
// colour or character changes, and when it goes. In its first 70 ms of a
// 2000 ms life its colour stays #003260, so that tick repaints nothing.
TEST(CodeRainCanvas, RepaintsOnlyGlyphsWhoseLookChanged) {
    QWidget root;
    root.resize(440, 800);
    auto* canvas = new CodeRainCanvas(&root, 440, 800, std::make_unique<BirthAt>());  // born at the first tick
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    QApplication::processEvents();
    PaintCount paints;
    canvas->installEventFilter(&paints);
    auto paints_of_tick = [&] {
        paints.paints = 0;
        canvas->tick();
        QApplication::processEvents();
        return paints.paints;
    };
    struct Step {
        const char* what;
        bool repaints;
    };
    const Step steps[] = {{"born", true}, {"same colour", false}, {"brighter", true}};
    for (const Step& s : steps) EXPECT_EQ(paints_of_tick() > 0, s.repaints) << s.what;
    ASSERT_EQ(canvas->model().glimmers().size(), 1u);
    while (!canvas->model().glimmers().empty()) canvas->tick();
    QApplication::processEvents();  // the tick it went in repainted its place
    EXPECT_GT(paints.paints, 0);
    EXPECT_EQ(paints_of_tick(), 0);  // nothing left to repaint
}

}  // namespace
}  // namespace zorv
