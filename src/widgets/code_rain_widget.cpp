#include "widgets/code_rain_widget.h"
#include "widgets/palette.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace zorv {

namespace {
const QColor kBackground(palette::base);
const char* const kCoverProperty = "zorv_rain_cover";  // corner radius of a marked widget

// A marked widget's rectangle in root's coordinates, less its corners.
QRegion cover_of(QWidget* root, QWidget* w, int radius) {
    const QRect r(w->mapTo(root, QPoint(0, 0)), w->size());
    if (radius <= 0) return QRegion(r);
    return QRegion(r.adjusted(radius, 0, -radius, 0)) | QRegion(r.adjusted(0, radius, 0, -radius));
}
// "#rrggbb" as a colour, without the general parser's work.
QColor pen_colour(const std::string& hex) {
    if (hex.size() == 7 && hex[0] == '#') {
        char* end = nullptr;
        const unsigned long v = std::strtoul(hex.c_str() + 1, &end, 16);
        if (end == hex.c_str() + 7) return QColor::fromRgb(static_cast<QRgb>(v));
    }
    return QColor(QString::fromStdString(hex));
}
}  // namespace

void mark_rain_cover(QWidget* widget, int corner_radius) { widget->setProperty(kCoverProperty, corner_radius); }

CodeRainCanvas::CodeRainCanvas(QWidget* root, int w, int h, std::unique_ptr<RainRandom> rng)
    : QWidget(root), requested_(w, h), rain_(w, h, std::move(rng)), font_("Consolas", 11), root_(root) {
    // Part of the background: it takes no focus and no clicks, and no layout.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &CodeRainCanvas::tick);
    if (root) {
        setGeometry(0, 0, root->width(), root->height());
        root->installEventFilter(this);
    }
}

void CodeRainCanvas::prepare_symbols() const {
    if (!symbols_.empty()) return;
    const QFontMetrics fm(font_);
    int widest = 0;
    for (char c : kRainSymbols) widest = std::max(widest, fm.horizontalAdvance(QChar(c)));
    // A little room around the glyph for antialiased edges.
    cell_ = QSize(widest + 4, fm.height() + 2);
    for (char c : kRainSymbols) {
        QStaticText t{QString(QChar(c))};
        t.setTextFormat(Qt::PlainText);
        t.prepare(QTransform(), font_);
        symbols_.emplace_back(c, std::move(t));
    }
}

QRect CodeRainCanvas::glyph_rect(int x, int y) const {
    prepare_symbols();
    return QRect(x - cell_.width() / 2, y - cell_.height() / 2, cell_.width(), cell_.height());
}

const QRegion& CodeRainCanvas::uncovered_region() {
    if (uncovered_known_) return uncovered_;
    uncovered_known_ = true;
    uncovered_ = QRegion(rect());
    QWidget* root = parentWidget();
    if (!root) return uncovered_;
    for (QObject* o : root->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w == this || !w->isVisible() || w->isWindow()) continue;
        if (w->autoFillBackground() || w->testAttribute(Qt::WA_OpaquePaintEvent)) uncovered_ -= w->geometry();
    }
    for (QWidget* w : root->findChildren<QWidget*>()) {
        const QVariant radius = w->property(kCoverProperty);
        if (radius.isValid() && w->isVisibleTo(root) && !w->isWindow()) uncovered_ -= cover_of(root, w, radius.toInt());
    }
    return uncovered_;
}

// A glyph's rectangle, with the character and colour it is drawn in.
CodeRainCanvas::Drawn CodeRainCanvas::drawn(const Glyph& g) const { return {glyph_rect(g.x, g.y), g.ch, g.color}; }

// The glyphs whose look changed in a tick: gone, born, or drawn in another
// colour or character. Glyphs never move, and ids only grow, so both lists
// are in id order.
QRegion CodeRainCanvas::changed_glyphs(const std::vector<std::pair<int, Drawn>>& before) const {
    QRegion dirty;
    auto old = before.begin();
    for (const Glyph& g : rain_.glimmers()) {
        for (; old != before.end() && old->first < g.id; ++old) dirty += old->second.rect;  // gone
        const Drawn now = drawn(g);
        const bool known = old != before.end() && old->first == g.id;
        if (!known || !(old->second == now)) dirty += now.rect;
        if (known) ++old;
    }
    for (; old != before.end(); ++old) dirty += old->second.rect;
    return dirty;
}

void CodeRainCanvas::tick() {
    if (!painted_) {  // the first paint draws every glyph as it is then
        rain_.tick();
        schedule_next();
        return;
    }
    std::vector<std::pair<int, Drawn>> before;
    before.reserve(rain_.glimmers().size());
    for (const Glyph& g : rain_.glimmers()) before.emplace_back(g.id, drawn(g));
    rain_.tick();
    // One repaint of what changed, and of it only the visible part, so the
    // widgets over the rest are not repainted with it. Painted at once: a
    // posted update would cost the event loop a second round per tick.
    const QRegion dirty = changed_glyphs(before);
    if (!dirty.isEmpty()) {
        const QRegion visible = dirty.intersected(uncovered_region());
        if (!visible.isEmpty()) repaint(visible);
    }
    schedule_next();
}

void CodeRainCanvas::schedule_next() {
    paused_ = !window_visible();
    if (!paused_) timer_.start(kRainFpsDelay);
}

bool CodeRainCanvas::window_visible() const {
    const QWidget* w = window();
    return w->isVisible() && !w->isMinimized();
}

// Ticks stop while nobody can see them, and go on when the window is back.
void CodeRainCanvas::pause_or_resume() {
    if (!window_visible()) {
        paused_ = paused_ || timer_.isActive();
        timer_.stop();
    } else if (paused_) {
        paused_ = false;
        timer_.start(kRainFpsDelay);
    }
}

void CodeRainCanvas::paintEvent(QPaintEvent* e) {
    painted_ = true;
    prepare_symbols();
    QPainter p(this);
    p.fillRect(e->rect(), kBackground);
    p.setFont(font_);
    for (const Glyph& g : rain_.glimmers()) {
        const QRect r = glyph_rect(g.x, g.y);
        if (!e->region().intersects(r)) continue;
        p.setPen(pen_colour(g.color));
        auto it = std::find_if(symbols_.begin(), symbols_.end(), [&](const auto& s) { return s.first == g.ch; });
        if (it == symbols_.end()) {
            p.drawText(r, Qt::AlignCenter, QString(QChar(g.ch)));
            continue;
        }
        const QSizeF sz = it->second.size();
        p.drawStaticText(QPointF(r.x() + (r.width() - sz.width()) / 2.0, r.y() + (r.height() - sz.height()) / 2.0),
                         it->second);
    }
}

bool CodeRainCanvas::eventFilter(QObject* watched, QEvent* event) {
    if (watched != root_) return false;
    switch (event->type()) {
    case QEvent::Resize:
        setGeometry(0, 0, root_->width(), root_->height());
        uncovered_known_ = false;
        break;
    case QEvent::LayoutRequest:
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
        uncovered_known_ = false;  // the widgets over the canvas may have moved
        break;
    case QEvent::Show:
        uncovered_known_ = false;
        pause_or_resume();
        break;
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        pause_or_resume();
        break;
    default:
        break;
    }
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
