/*
 * Keeps the thumb as a ready-made image and paints it over a freshly drawn trough. A new visible
 * range, size or hover state ends in redraw(), which brings the image up to date and schedules a
 * paint. Mouse presses either start a drag or page the view, and both go out through command. The
 * bar does not move its own thumb in answer to the mouse: it waits for set() to bring new
 * fractions.
 */
#include "widgets/aqua_scrollbar_widget.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "widgets/thumb_image.h"

namespace zorv {

namespace {
Rgba rgba_of(const QString& hex) { return hex_to_rgba(hex.toStdString()); }
}  // namespace

// requested_length_ stays as given for the size hint, while length follows the widget's real size
// once on_resize() runs.
AquaScrollbar::AquaScrollbar(QWidget* master, Qt::Orientation orient_, Command command_, int length_,
                             int thickness_, const QString& bg)
    : QWidget(master),
      orient(orient_),
      command(std::move(command_)),
      bg_color(bg),
      thickness(std::max(kMinBarThickness, thickness_)),
      length(length_),
      requested_length_(length_) {
    if (vertical()) {
        setFixedWidth(thickness);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    } else {
        setFixedHeight(thickness);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // Qt no longer erases the widget before a paint, so draw_trough() has to fill the whole
    // rectangle first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    redraw();
}

QSize AquaScrollbar::sizeHint() const {
    return vertical() ? QSize(thickness, requested_length_) : QSize(requested_length_, thickness);
}

QSize AquaScrollbar::minimumSizeHint() const { return QSize(thickness, thickness); }

void AquaScrollbar::set(double low, double high) {
    // std::clamp would let a NaN through, since every comparison with it is false.
    if (std::isnan(low) || std::isnan(high)) return;
    f = {std::clamp(low, 0.0, 1.0), std::clamp(high, 0.0, 1.0)};
    redraw();
}


void AquaScrollbar::on_resize() {
    length = vertical() ? height() : width();
    redraw();
}

void AquaScrollbar::set_hover(bool v) {
    hovered = v;
    redraw();
}

// The colours are public fields; after changing one, call this so the cached thumb follows.
void AquaScrollbar::redraw() {
    draw_thumb_image();
    update();
}

void AquaScrollbar::capsule_canvas(QPainter& p, double x1, double y1, double x2, double y2, double r,
                                    const QColor& c) const {
    r = std::max(0.0, r);
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    if (vertical()) {
        // The straight part stops r short of both ends and circles fill the rest: for y 0 to 100
        // and r 5 it spans 5 to 95, with circles at 0 to 10 and 90 to 100.
        p.drawRect(QRectF(x1, y1 + r, x2 - x1, (y2 - r) - (y1 + r)));
        p.drawEllipse(QRectF(x1, y1, 2 * r, 2 * r));
        p.drawEllipse(QRectF(x2 - 2 * r, y2 - 2 * r, 2 * r, 2 * r));
    } else {
        p.drawRect(QRectF(x1 + r, y1, (x2 - r) - (x1 + r), y2 - y1));
        p.drawEllipse(QRectF(x1, y1, 2 * r, y2 - y1));
        p.drawEllipse(QRectF(x2 - 2 * r, y1, 2 * r, y2 - y1));
    }
}

void AquaScrollbar::draw_trough(QPainter& p) const {
    p.fillRect(QRect(0, 0, width(), height()), bg_color);
    const int r = trough_radius(thickness);
    const double x1 = kTroughInset, y1 = kTroughInset;
    const double x2 = vertical() ? thickness - kTroughInset : length - kTroughInset;
    const double y2 = vertical() ? length - kTroughInset : thickness - kTroughInset;
    p.setRenderHint(QPainter::Antialiasing, true);
    // Each layer lies one pixel inside the last with a radius one smaller, leaving one-pixel rims
    // of the two outer colours.
    capsule_canvas(p, x1, y1, x2, y2, r, QColor(trough_color));
    capsule_canvas(p, x1 + 1, y1 + 1, x2 - 1, y2 - 1, r - 1, QColor(trough_inner));
    capsule_canvas(p, x1 + 2, y1 + 2, x2 - 2, y2 - 2, std::max(0, r - 2), QColor("#0a0f19"));
    p.setRenderHint(QPainter::Antialiasing, false);
}

void AquaScrollbar::draw_thumb_image() {
    const ThumbPixels t = thumb_pixels();
    int x1, y1, x2, y2;
    if (vertical()) {
        x1 = kThumbInset;
        x2 = thickness - kThumbInset;
        y1 = t.start;
        y2 = t.end;
    } else {
        x1 = t.start;
        x2 = t.end;
        y1 = kThumbInset;
        y2 = thickness - kThumbInset;
    }
    ThumbLook look;
    look.top = rgba_of(hovered ? thumb_hover_top : thumb_top);
    look.bottom = rgba_of(hovered ? thumb_hover_bot : thumb_bot);
    look.inner_stroke = inner_stroke_rgba;
    look.grip = rgba_of(grip_color);
    // Built with plain alpha; handed over premultiplied, which Qt draws
    // without converting it on every paint.
    img_thumb_pos = QPoint(x1, y1);
    // At least one pixel each way, so a collapsed thumb still gives a valid image size.
    const ThumbKey key{vertical(), QSize(std::max(1, x2 - x1), std::max(1, y2 - y1)), look};
    // The position was stored above, so returning here still moves the thumb.
    if (img_thumb_key == key) return;  // the same thumb, moved at most
    const ArgbImage img = premultiplied(render_thumb(key.vertical, key.size.width(), key.size.height(), look));
    // This QImage only borrows img's pixels, which die with this function; copy() gives img_thumb
    // its own.
    img_thumb = QImage(reinterpret_cast<const uchar*>(img.px.data()), img.w, img.h, img.w * 4,
                        QImage::Format_ARGB32_Premultiplied)
                     .copy();
    img_thumb_key = key;
}

void AquaScrollbar::paint_bar(QPainter& p) const {
    draw_trough(p);
    p.drawImage(img_thumb_pos, img_thumb);
}

void AquaScrollbar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint_bar(p);
}

void AquaScrollbar::resizeEvent(QResizeEvent*) { on_resize(); }

void AquaScrollbar::page(double direction) {
    if (!command) return;
    command(ViewCommand::scroll(direction < 0 ? -1 : 1, ScrollWhat::Pages));
}

double AquaScrollbar::pos_to_fraction(double pos) const {
    return zorv::pos_to_fraction(pos, drag_offset, length, thumb_span().span);
}

// Both thumb ends count as hits. With the thumb at 40 to 90, a press at 46 starts a drag with
// offset 6, and one at 30 pages back.
void AquaScrollbar::on_click(double pos) {
    const ThumbPixels t = thumb_pixels();
    if (pos >= t.start && pos <= t.end) {
        drag_active = true;
        drag_offset = pos - t.start;
        return;
    }
    page(pos < t.start ? -1.0 : 1.0);
}

void AquaScrollbar::on_drag(double pos) {
    // A press on the trough leaves drag_active false, so moving on from there sends nothing.
    if (!drag_active || !command) return;
    // No redraw here: the view answers with set().
    command(ViewCommand::move_to(pos_to_fraction(pos)));
}

void AquaScrollbar::on_release() {
    drag_active = false;
    drag_offset = 0.0;
}

void AquaScrollbar::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) on_click(along(e->position()));
}

void AquaScrollbar::mouseMoveEvent(QMouseEvent* e) {
    // Move events carry no single button, so the held ones are tested.
    if (e->buttons() & Qt::LeftButton) on_drag(along(e->position()));
}

void AquaScrollbar::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) on_release();
}

void AquaScrollbar::enterEvent(QEnterEvent*) { set_hover(true); }
void AquaScrollbar::leaveEvent(QEvent*) { set_hover(false); }

}  // namespace zorv
