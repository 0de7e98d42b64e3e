// Fonts and small styling helpers of the dark look.
#pragma once

#include <QFont>
#include <QMessageBox>
#include <QString>

namespace zorv {

// Registers host substitutes for "Consolas" and "Arial" (Inconsolata,
// Liberation Mono / Sans, DejaVu) so the names can be asked for as they are.
void register_font_substitutes();

QFont consolas(int points, bool bold = false);
QFont arial(int points, bool bold = false);

// The font with the symbol fonts tried before the system's own fallbacks,
// which would take a colour emoji font for icon glyphs: a monochrome glyph
// takes the text colour (and the hover colour) like the text around it.
// "＋" (U+FF0B) comes from the CJK fallback font where the text font lacks it.
QFont with_symbol_fonts(QFont f);

// "color: fg; background-color: bg;" for a style sheet.
QString colors_css(const char* fg, const char* bg);

// Text that comes from data (an account's full name, say), for a control that
// reads '&' as a keyboard mnemonic (buttons, check boxes): every '&' shows as
// it is and no Alt+key shortcut comes of it.
QString literal_text(const QString& text);

// A standard message box whose text is shown as plain text, never as markup
// (names and command output may hold '&', '<' and the like). Returns the
// button chosen.
QMessageBox::StandardButton plain_message_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                              const QString& text,
                                              QMessageBox::StandardButtons buttons = QMessageBox::Ok);

}  // namespace zorv
