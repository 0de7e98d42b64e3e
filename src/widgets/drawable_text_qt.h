// Texts as the fonts can draw them.
#pragma once

#include <QFont>
#include <QString>

#include <functional>

namespace zorv {

// The text as it can be drawn in the font: every character that the font and
// its fallbacks measure beyond reason (a negative advance, or one wider than
// four lines are tall, as Windows' GDI gives for a colour emoji font's
// glyphs) becomes a box, "\u25A1", so that the rest of the line is drawn in
// its place. Texts from outside (names, command output) go through it.
QString drawable_text(const QString& text, const QFont& font);
// The rule with the measure given: advance(c) is the width of the one
// character c, line the font's line height.
QString drawable_text(const QString& text, qreal line, const std::function<qreal(const QString&)>& advance);

}  // namespace zorv
