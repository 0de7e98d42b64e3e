#include "widgets/code_rain_widget.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace zorv {

namespace {
const QColor kBackground("#0a0f1a");
}

CodeRainCanvas::CodeRainCanvas(QWidget* root, int w, int h, std::unique_ptr<RainRandom> rng)
    : QWidget(root), requested_(w, h), rain_(w, h, std::move(rng)), font_("Consolas", 11), root_(root) {
    // Part of the background: it takes no focus and no clicks, and no layout.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    const QFontMetrics fm(font_);
    int widest = 0;
    for (char c : kRainSymbols) widest = std::max(widest, fm.horizontalAdvance(QChar(c)));
    // A little room around the glyph for antialiased edges.
    cell_ = QSize(widest + 4, fm.height() + 2);

    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &CodeRainCanvas::tick);
    if (root) {
        setGeometry(0, 0, root->width(), root->height());
        root->installEventFilter(this);
    }
}

QRect CodeRainCanvas::glyph_rect(int x, int y) const {
    return QRect(x - cell_.width() / 2, y - cell_.height() / 2, cell_.width(), cell_.height());
}

void CodeRainCanvas::repaint_glyphs() {
    for (const Glyph& g : rain_.glimmers()) update(glyph_rect(g.x, g.y));
}

void CodeRainCanvas::tick() {
    repaint_glyphs();  // where glyphs are now, some of which go this tick
    rain_.tick();
    repaint_glyphs();  // and where they are after it, the newborn included
    timer_.start(kRainFpsDelay);
}

void CodeRainCanvas::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    p.fillRect(e->rect(), kBackground);
    p.setFont(font_);
    for (const Glyph& g : rain_.glimmers()) {
        const QRect r = glyph_rect(g.x, g.y);
        if (!e->region().intersects(r)) continue;
        p.setPen(QColor(QString::fromStdString(g.color)));
        p.drawText(r, Qt::AlignCenter, QString(QChar(g.ch)));
    }
}

bool CodeRainCanvas::eventFilter(QObject* watched, QEvent* event) {
    if (watched == root_ && event->type() == QEvent::Resize) setGeometry(0, 0, root_->width(), root_->height());
    return false;
}

QWidget* init_matrix_fireflies(QWidget* root, int w, int h) {
    auto* canvas = new CodeRainCanvas(root, w, h);
    canvas->lower();  // beneath every other child, drawn first
    canvas->show();
    canvas->tick();
    return canvas;
}

}  // namespace zorv
