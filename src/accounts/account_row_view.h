// One row of the account list, drawn by one widget: the account's name (the
// row is a flat push button whose text is the full "▶  name" and whose click
// is the name's action), the underline and running mark beside it, and the
// icon chips at the right end. Each chip is a part of the widget with its
// own hover look, cursor, tooltip (through the region tooltips of the fading
// tooltip) and press action. A list of many rows costs one widget per row.
#pragma once

#include <QFont>
#include <QPushButton>
#include <QString>

#include <functional>
#include <vector>

namespace zorv {

class AccountRow : public QPushButton {
    Q_OBJECT
public:
    struct Chip {
        QString glyph;
        QString tip;
        std::function<void()> press;  // a left button press on the chip
    };

    // prefix: "▶  " or "♦  "; chips in the order they were made, laid out
    // from the right end leftwards (the first is rightmost).
    AccountRow(const QString& prefix, const QString& name, std::vector<Chip> chips, QWidget* parent);

    // The parts, in the widget's coordinates.
    QRect row_rect() const;
    QRect name_rect() const;
    QRect chip_rect(size_t i) const;
    size_t chip_count() const { return chips_.size(); }
    QRect mark_rect() const;

    // The tooltip text of the part at pos (a chip's or the running mark's),
    // empty elsewhere.
    QString tooltip_at(const QPoint& pos) const;
    // The running mark ("●", "● 2") and its tooltip; an empty mark hides it.
    void set_running(const QString& mark, const QString& tip);
    const QString& running_mark() const { return mark_; }
    // A row of a kept listing that the live one has not confirmed yet: its
    // name and glyphs are drawn dimmed.
    void set_checking(bool checking);
    bool checking() const { return checking_; }

    // The look of the moment.
    bool row_hovered() const { return row_hover_; }
    int hovered_chip() const { return chip_hover_; }  // -1: none
    int underline_width() const;
    bool name_shortened() const;
    QColor name_colour() const;
    QColor glyph_colour(size_t i) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool hitButton(const QPoint& pos) const override { return name_rect().contains(pos); }
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    struct Parts {
        QRect row, holder, name, mark, underline;
        std::vector<QRect> chips;
    };
    Parts parts() const;
    QSize name_size() const { return QPushButton::sizeHint(); }
    int name_min_width() const;
    QSize mark_size() const;
    QSize chip_size(size_t i) const;
    int line_height() const;
    void point_at(const QPoint& pos);
    void paint_chip(QPainter& p, size_t i, const QRect& r) const;
    QString shown_name(int width) const;

    QString prefix_;
    QString name_;
    bool checking_ = false;
    std::vector<Chip> chips_;
    QString mark_;
    QString mark_tip_;
    QFont glyph_font_;
    QFont mark_font_;
    bool row_hover_ = false;
    int chip_hover_ = -1;
};

}  // namespace zorv
