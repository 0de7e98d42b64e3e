/*
 * Supplies the fonts, style strings and message box shared by the dark-look widgets. Font
 * substitutes are registered by family name in Qt's own table, and with_symbol_fonts reads them
 * back from there, so registration has to run before it or these fallback names are left out of
 * its list.
 */
#include "ui/theme_qt.h"

#include <QStringList>

namespace zorv {

void register_font_substitutes() {
    QFont::insertSubstitutions("Consolas", QStringList() << "Inconsolata" << "Liberation Mono" << "DejaVu Sans Mono" << "Monospace");
    QFont::insertSubstitutions("Arial", QStringList() << "Liberation Sans" << "DejaVu Sans" << "Sans Serif");
}

static QFont make_font(const char* family, int points, bool bold) {
    QFont f(QString::fromLatin1(family), points);
    f.setBold(bold);
    return f;
}

QFont with_symbol_fonts(QFont f) {
    // A family list takes no substitutes of its own: the text font's are
    // named here, before the symbol fonts, so that text stays in it.
    QStringList families{f.family()};
    families += QFont::substitutes(f.family());
    families += {QStringLiteral("Symbola"), QStringLiteral("Segoe UI Symbol"), QStringLiteral("Droid Sans Fallback")};
    f.setFamilies(families);
    return f;
}

QFont consolas(int points, bool bold) { return make_font("Consolas", points, bold); }
QFont arial(int points, bool bold) { return make_font("Arial", points, bold); }

QString literal_text(const QString& text) {
    QString out = text;
    // Meant to run once, on raw text: "R&D" becomes "R&&D", which a button shows as "R&D". A
    // second pass would give four ampersands, shown as two.
    out.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return out;
}

QMessageBox::StandardButton plain_message_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                              const QString& text, QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    // exec blocks in a nested event loop, so the box can live on the stack.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString colors_css(const char* fg, const char* bg) {
    return QStringLiteral("color: %1; background-color: %2;").arg(QLatin1String(fg), QLatin1String(bg));
}

}  // namespace zorv
