// The yardstick of the idle measurement: a window of the launcher's size
// that does nothing but the code rain's steady work in its plainest form.
// Every 70 ms it repaints five glyph cells at random places with one
// character each, in a colour of the rain's ramp, through the toolkit's own
// repaint path (one repaint of the five cells, drawn as static text on the
// dark background). It has no other widgets, no visibility checks and no
// change tracking, so its figure is what that much painting costs here.
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QStaticText>
#include <QTimer>
#include <QWidget>

#include <vector>

namespace {

struct Cell {
    QRect rect;
    QColor color;
};

class GlyphWindow : public QWidget {
public:
    GlyphWindow() : font_("Consolas", 11), text_(QStringLiteral("A")) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        text_.prepare(QTransform(), font_);
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
        timer_.start(70);
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.fillRect(e->rect(), QColor(0x0a, 0x0f, 0x1a));
        p.setFont(font_);
        for (const Cell& c : cells_) {
            p.setPen(c.color);
            p.drawStaticText(c.rect.topLeft() + QPoint(2, 1), text_);
        }
    }

private:
    void tick() {
        QRandomGenerator* rng = QRandomGenerator::global();
        QRegion dirty;
        cells_.clear();
        for (int i = 0; i < 5; ++i) {
            const QRect r(rng->bounded(8, 420), rng->bounded(60, 740), 14, 20);
            cells_.push_back({r, QColor(0, rng->bounded(50, 241), 96)});
            dirty += r;
        }
        repaint(dirty);
        timer_.start(70);
    }

    QFont font_;
    QStaticText text_;
    QTimer timer_;
    std::vector<Cell> cells_;
};

}  // namespace

int main(int argc, char** argv) {
    // Updates sent as the launcher sends them, without X shared memory.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    GlyphWindow window;
    window.resize(460, 860);
    window.show();
    return app.exec();
}
