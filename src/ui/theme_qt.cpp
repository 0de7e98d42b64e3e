#include "ui/theme_qt.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QStringList>

namespace zorv {

namespace {

// Each family the program names, followed by its stand-ins on a PC that
// lacks it: Windows' own first, then the Linux ones.
const QStringList& consolas_families() {
    static const QStringList families{QStringLiteral("Consolas"), QStringLiteral("Inconsolata"),
                                      QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono"),
                                      QStringLiteral("Monospace")};
    return families;
}

const QStringList& arial_families() {
    static const QStringList families{QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                                      QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")};
    return families;
}

// The default font of controls: Windows' own families before the Linux ones.
const QStringList& default_families() {
    static const QStringList families{QStringLiteral("Segoe UI"), QStringLiteral("Tahoma"),
                                      QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")};
    return families;
}

// The family's stand-ins, then any substitute registered for it besides
// them, then the symbol fonts.
QFont make_font(const QStringList& families, int points, bool bold) {
    QFont f(families.first(), points);
    f.setBold(bold);
    QStringList named = families;
    for (const QString& s : QFont::substitutes(families.first()) + symbol_families())
        if (!named.contains(s)) named += s;
    f.setFamilies(named);
    return f;
}

}  // namespace

void register_font_substitutes() {
    QFont::insertSubstitutions(consolas_families().first(), consolas_families().mid(1));
    QFont::insertSubstitutions(arial_families().first(), arial_families().mid(1));
    QFont f = QApplication::font();
    f.setFamilies(default_families() + symbol_families());
    QApplication::setFont(f);
}

Status register_symbol_font(const std::string& path) {
    const QString file = QString::fromStdString(path);
    if (path.empty() || !QFile::exists(file)) return fail("the symbol font " + std::string(kSymbolFontFile) + " is missing");
    const int id = QFontDatabase::addApplicationFont(file);
    if (id < 0) return fail("the symbol font " + path + " could not be loaded");
    return {};
}

QStringList symbol_families() {
    return {QString::fromLatin1(kSymbolFamily), QStringLiteral("Segoe UI Symbol"), QStringLiteral("Symbola"),
            QStringLiteral("Droid Sans Fallback")};
}

QFont with_symbol_fonts(QFont f) {
    // A family list takes no substitutes of its own: the text font's are
    // named here, before the symbol fonts, so that text stays in it.
    QStringList families = f.families();
    if (families.isEmpty()) families = QStringList{f.family()} + QFont::substitutes(f.family());
    for (const QString& s : symbol_families())
        if (!families.contains(s)) families += s;
    f.setFamilies(families);
    return f;
}

QFont consolas(int points, bool bold) { return make_font(consolas_families(), points, bold); }
QFont arial(int points, bool bold) { return make_font(arial_families(), points, bold); }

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
    box.setText(drawable_text(text, box.font()));
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString colors_css(const char* fg, const char* bg) {
    return QStringLiteral("color: %1; background-color: %2;").arg(QLatin1String(fg), QLatin1String(bg));
}

}  // namespace zorv
