// A label for icon glyphs (📁, 🧩, ⌨️ ...) drawn in one colour: its text
// colour, so that hover colours apply to every icon alike. A glyph that only a
// colour emoji font has is drawn as the emoji's silhouette; an emoji
// presentation selector (U+FE0F) is dropped, so that the plain text glyph of
// the symbol font is used where there is one.
#pragma once

#include <QLabel>

class QPainter;

namespace zorv {

class MonoGlyphLabel : public QLabel {
public:
    explicit MonoGlyphLabel(const QString& text, QWidget* parent = nullptr);

    // The glyph's colour: the text colour of the label's style.
    QColor glyph_colour() const;

    // Sizes and drawn glyphs are shared by every label of the same text,
    // font and size: a colour emoji font decodes a glyph's bitmap each time
    // it is laid out or drawn, so a list of many rows does it once.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // What a label of that text, font and contents margins asks for.
    static QSize size_for(const QString& text, const QFont& font, const QMargins& margins);
    // Draws the glyph as a label of that size at `at` draws it: text in the
    // content rectangle (relative to the label), aligned so, in one colour.
    // The drawn glyphs are kept and reused.
    static void draw_glyph(QPainter& p, QPoint at, QSize size, QRect content, Qt::Alignment align,
                           const QString& text, const QFont& font, const QColor& colour);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    // The measured size, or an estimate where the font engine's measure
    // cannot be right.
    QSize plausible_size(QSize measured) const;
};

// The text as it is drawn: without emoji presentation selectors.
QString mono_glyph_text(const QString& text);

}  // namespace zorv
