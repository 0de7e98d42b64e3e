#include "widgets/mono_glyph_label_widget.h"

#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace zorv {

QString mono_glyph_text(const QString& text) {
    QString t = text;
    t.remove(QChar(0xFE0F));
    return t;
}

MonoGlyphLabel::MonoGlyphLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
}

QColor MonoGlyphLabel::glyph_colour() const { return palette().color(foregroundRole()); }

void MonoGlyphLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QStyleOption opt;
    opt.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);  // the style sheet's background

    // The glyph goes into an image of its own first, then every pixel of it
    // takes the text colour and keeps only its coverage.
    const qreal dpr = devicePixelRatioF();
    QImage glyph((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    glyph.setDevicePixelRatio(dpr);
    glyph.fill(Qt::transparent);
    {
        QPainter g(&glyph);
        g.setFont(font());
        g.setPen(Qt::black);
        g.drawText(contentsRect(), static_cast<int>(alignment()), mono_glyph_text(text()));
        g.setCompositionMode(QPainter::CompositionMode_SourceIn);
        g.fillRect(QRect(QPoint(0, 0), size()), glyph_colour());
    }
    p.drawImage(QPoint(0, 0), glyph);
}

}  // namespace zorv
