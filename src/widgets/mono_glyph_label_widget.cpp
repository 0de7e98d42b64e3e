#include "widgets/mono_glyph_label_widget.h"

#include <QCache>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

#include "widgets/drawable_text_qt.h"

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

namespace {

// What a label's size hints depend on (its text, font and margins).
QString hint_key(const QLabel& l) {
    const QMargins m = l.contentsMargins();
    return QStringLiteral("%1|%2|%3|%4,%5,%6,%7|%8|%9")
        .arg(l.text(), l.font().key(), l.font().families().join(QLatin1Char(',')))
        .arg(m.left())
        .arg(m.top())
        .arg(m.right())
        .arg(m.bottom())
        .arg(l.margin())
        .arg(l.indent());
}

QHash<QString, QSize>& size_hints() {
    static QHash<QString, QSize> hints;
    return hints;
}

// Drawn glyphs by text, font, size, place and colour; the few icons of the
// program, in their two or three colours, fit many times over.
QCache<QString, QPixmap>& drawn_glyphs() {
    static QCache<QString, QPixmap> cache(256);
    return cache;
}

}  // namespace

QSize MonoGlyphLabel::sizeHint() const {
    const QString key = QStringLiteral("s|") + hint_key(*this);
    auto it = size_hints().constFind(key);
    if (it != size_hints().constEnd()) return *it;
    const QSize hint = plausible_size(QLabel::sizeHint());
    size_hints().insert(key, hint);
    return hint;
}

QSize MonoGlyphLabel::minimumSizeHint() const {
    const QString key = QStringLiteral("m|") + hint_key(*this);
    auto it = size_hints().constFind(key);
    if (it != size_hints().constEnd()) return *it;
    const QSize hint = plausible_size(QLabel::minimumSizeHint());
    size_hints().insert(key, hint);
    return hint;
}

// A font engine may measure a glyph it takes from a colour emoji font
// absurdly: Wine's GDI gives such glyphs random advances (millions of pixels,
// or negative ones) and the box of the font's 128-pixel bitmaps, and one row
// measured that way made the whole list millions of pixels wide. A measure
// beyond any the text can take in the label's own font is replaced by an
// estimate that gives every character outside the Basic Multilingual Plane a
// square of the font's line height.
QSize MonoGlyphLabel::plausible_size(QSize measured) const {
    const QFontMetrics fm = fontMetrics();
    const int line = fm.height();
    QString rest;
    int astral = 0;
    for (char32_t c : mono_glyph_text(text()).toUcs4()) {
        if (c > 0xFFFF) ++astral;
        else rest += QString::fromUcs4(&c, 1);
    }
    const QSize estimate(fm.horizontalAdvance(rest) + astral * line, line);
    const QMargins m = contentsMargins();
    const QSize extra(m.left() + m.right() + 2 * margin() + std::max(0, indent()), m.top() + m.bottom() + 2 * margin());
    const QSize content = measured - extra;
    const bool plausible = content.width() >= 0 && content.width() <= 3 * estimate.width() + line &&
                           content.height() >= 0 && content.height() <= 3 * line;
    return plausible ? measured : estimate + extra;
}

void MonoGlyphLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QStyleOption opt;
    opt.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);  // the style sheet's background
    draw_glyph(p, QPoint(0, 0), size(), contentsRect(), alignment(), text(), font(), glyph_colour());
}

void MonoGlyphLabel::draw_glyph(QPainter& p, QPoint at, QSize size, QRect content, Qt::Alignment align,
                                const QString& text, const QFont& font, const QColor& colour) {
    const qreal dpr = p.device()->devicePixelRatioF();
    const QString key = QStringLiteral("%1|%2|%3x%4|%5,%6,%7x%8|%9|%10|%11")
                            .arg(text, font.key() + font.families().join(QLatin1Char(',')))
                            .arg(size.width())
                            .arg(size.height())
                            .arg(content.x())
                            .arg(content.y())
                            .arg(content.width())
                            .arg(content.height())
                            .arg(static_cast<int>(align))
                            .arg(dpr)
                            .arg(colour.name(QColor::HexArgb));
    if (QPixmap* drawn = drawn_glyphs().object(key)) {
        p.drawPixmap(at, *drawn);
        return;
    }
    // The glyph goes into an image of its own first, then every pixel of it
    // takes the text colour and keeps only its coverage.
    QImage glyph((QSizeF(size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    glyph.setDevicePixelRatio(dpr);
    glyph.fill(Qt::transparent);
    {
        QPainter g(&glyph);
        g.setFont(font);
        g.setPen(Qt::black);
        g.drawText(content, static_cast<int>(align), drawable_text(mono_glyph_text(text), font));
        g.setCompositionMode(QPainter::CompositionMode_SourceIn);
        g.fillRect(QRect(QPoint(0, 0), size), colour);
    }
    auto* drawn = new QPixmap(QPixmap::fromImage(glyph));
    p.drawPixmap(at, *drawn);
    drawn_glyphs().insert(key, drawn);
}

QSize MonoGlyphLabel::size_for(const QString& text, const QFont& font, const QMargins& margins) {
    MonoGlyphLabel probe(text);
    probe.setFont(font);
    probe.setContentsMargins(margins);
    return probe.sizeHint();
}

}  // namespace zorv
