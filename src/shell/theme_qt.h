// Fonts and small styling helpers of the dark look.
#pragma once

#include <QFont>
#include <QString>

namespace zorv {

// Registers host substitutes for "Consolas" and "Arial" (Inconsolata,
// Liberation Mono / Sans, DejaVu) so the names can be asked for as they are.
void register_font_substitutes();

QFont consolas(int points, bool bold = false);
QFont arial(int points, bool bold = false);

// "color: fg; background-color: bg;" for a style sheet.
QString colors_css(const char* fg, const char* bg);

}  // namespace zorv
