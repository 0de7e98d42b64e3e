// A themed scrollbar drawn by hand: a dark capsule trough and a glossy blue
// capsule thumb with grip bars. The view reports its visible fractions
// through set(), and the bar asks the view to move by calling command with a
// move to a fraction while the thumb is dragged, or a scroll by one page back
// or forward when the trough is clicked.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>
#include <string>
#include <optional>
#include <utility>
#include <vector>

#include "widgets/scroll_math.h"
#include "widgets/thumb_image.h"
#include "widgets/view_axis.h"
#include "widgets/palette.h"

class QPainter;

namespace zorv {

class AquaScrollbar : public QWidget {
    Q_OBJECT
public:
    using Command = std::function<void(const ViewCommand&)>;

    // thickness is at least 12.
    explicit AquaScrollbar(QWidget* master, Qt::Orientation orient = Qt::Vertical, Command command = {},
                           int length = 200, int thickness = 14, const QString& bg = palette::base);

    // The view's first and last visible fraction, clamped to 0..1; redraws.
    // Ignored (no redraw) when either is not a number.
    void set(double low, double high);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Draws the whole bar (background, trough, thumb image) with p.
    void paint_bar(QPainter& p) const;

    // Fields.
    Qt::Orientation orient;
    Command command;
    QColor bg_color;
    int thickness;
    int length;
    QString trough_color = "#0b0f19";
    QString trough_inner = "#121826";
    QString thumb_top = "#6aa8ff";
    QString thumb_bot = "#244fe0";
    QString thumb_hover_top = "#85b8ff";
    QString thumb_hover_bot = "#2e5ef3";
    QString grip_color = palette::accent;
    Rgba inner_stroke_rgba{255, 255, 255, 120};
    std::pair<double, double> f{0.0, 1.0};
    bool hovered = false;
    bool drag_active = false;
    double drag_offset = 0.0;
    QImage img_thumb;       // the thumb on display
    QPoint img_thumb_pos;   // where it sits
    // What img_thumb was drawn for: a thumb that only moves is not drawn again.
    struct ThumbKey {
        bool vertical = false;
        QSize size;
        ThumbLook look;
        bool operator==(const ThumbKey&) const = default;
    };
    std::optional<ThumbKey> img_thumb_key;

    bool vertical() const { return orient == Qt::Vertical; }
    ThumbSpan thumb_span() const { return zorv::thumb_span(f.first, f.second); }
    ThumbPixels thumb_pixels() const { return zorv::thumb_pixels(thumb_span(), length); }

    void redraw();
    void set_hover(bool v);
    void page(double direction);
    double pos_to_fraction(double pos) const;
    void on_click(double pos);
    void on_drag(double pos);
    void on_release();
    void on_resize();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void draw_trough(QPainter& p) const;
    void capsule_canvas(QPainter& p, double x1, double y1, double x2, double y2, double r, const QColor& c) const;
    void draw_thumb_image();
    double along(const QPointF& pos) const { return vertical() ? pos.y() : pos.x(); }

    int requested_length_;
};

}  // namespace zorv
