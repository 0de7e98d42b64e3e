// Fonts and small styling helpers of the dark look.
#pragma once

#include <QFont>
#include <QMessageBox>
#include <QString>

#include <string>

#include "core/result.h"
#include "widgets/drawable_text_qt.h"

namespace zorv {

// The packaged monochrome symbol font: its file beside the program and the
// family it registers.
inline constexpr const char* kSymbolFontFile = "ZorvSymbols.ttf";
inline constexpr const char* kSymbolFamily = "Zorv Symbols";

// Registers substitutes for "Consolas" and "Arial" (Inconsolata, Liberation
// Mono / Sans, DejaVu) so the names can be asked for as they are, and makes the application's
// default font Segoe UI (then Tahoma, then the Linux sans fonts) with the
// symbol fonts behind it, at the platform's size: a control without a font
// of its own then never falls to a serif or to a colour emoji font.
void register_font_substitutes();

// Adds the packaged symbol font (a file path) to the application's fonts.
// Fails when the file is missing or the font database refuses it; the
// program then draws what the system fonts have.
Status register_symbol_font(const std::string& path);

// "Consolas" and "Arial" with their substitutes and the symbol fonts named
// behind them, so that a text of theirs that holds a symbol is drawn whole.
QFont consolas(int points, bool bold = false);
QFont arial(int points, bool bold = false);

// The font with the symbol fonts tried before the system's own fallbacks,
// which would take a colour emoji font for icon glyphs: a monochrome glyph
// takes the text colour (and the hover colour) like the text around it.
// The packaged symbol font comes first: Windows' GDI, and so Wine's,
// measures a glyph of a colour emoji font at random (advances of millions of
// pixels), which moves the whole line out of its label.
QFont with_symbol_fonts(QFont f);

// The symbol fonts in the order with_symbol_fonts names them.
QStringList symbol_families();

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
