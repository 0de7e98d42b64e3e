#include "ui/theme_qt.h"

#include <QFontInfo>
#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace zorv {
namespace {

// A measure that gives one symbol the advance Windows' GDI gives a colour
// emoji glyph (millions of pixels) and another a negative one.
qreal wild_measure(const QString& one) {
    if (one == QString::fromUtf8("\U0001F3AE")) return 26018017.0;
    if (one == QString::fromUtf8("\U0001F47E")) return -13556593.0;
    return 12.0;
}

TEST(DrawableText, OnlyWhatCannotBeMeasuredSanelyBecomesABox) {
    struct Case {
        const char* text;
        const char* drawn;
    };
    const Case cases[] = {
        {"plain name", "plain name"},
        {"Zo\u00eb \u00d1and\u00fa \u0639\u0631\u0628\u064a", "Zo\u00eb \u00d1and\u00fa \u0639\u0631\u0628\u064a"},
        {"\u2705 Removed 2 accounts", "\u2705 Removed 2 accounts"},
        {"gamer \U0001F3AE one", "gamer \u25A1 one"},
        {"\U0001F47E\U0001F3AE", "\u25A1\u25A1"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(drawable_text(QString::fromUtf8(c.text), 16.0, wild_measure).toStdString(), std::string(c.drawn))
            << c.text;
}

TEST(DrawableText, ASaneFontLeavesEveryTextAsItIs) {
    const QString text = QString::fromUtf8("\U0001F9E9 Dink \u2192 \U0001F512 locked \u25B6 alice");
    EXPECT_EQ(drawable_text(text, arial(12, true)), text);
}

// Every font the program makes names its stand-ins first (text stays in a
// text font where the named one is missing), then the packaged symbol font.
TEST(ProgramFonts, NameTheirStandInsThenTheSymbolFonts) {
    struct Case {
        QFont font;
        QString first, stand_in;
    };
    const Case cases[] = {{arial(11), "Arial", "DejaVu Sans"},
                          {consolas(9, true), "Consolas", "DejaVu Sans Mono"},
                          {with_symbol_fonts(QFont(QStringLiteral("Segoe UI"), 10)), "Segoe UI", "Segoe UI"}};
    for (const Case& c : cases) {
        const QStringList fam = c.font.families();
        const std::string shown = fam.join(',').toStdString();
        ASSERT_FALSE(fam.isEmpty());
        EXPECT_EQ(fam.first(), c.first) << shown;
        const qsizetype symbols = fam.indexOf(QString::fromLatin1(kSymbolFamily));
        EXPECT_GE(symbols, 1) << shown;
        EXPECT_GE(fam.indexOf(c.stand_in), 0) << shown;
        EXPECT_LT(fam.indexOf(c.stand_in), symbols) << shown;
        EXPECT_EQ(with_symbol_fonts(c.font).families(), fam) << "named once: " << shown;
    }
}

TEST(SymbolFont, AMissingFileIsAClearError) {
    const Status none = register_symbol_font("");
    ASSERT_FALSE(none.ok());
    EXPECT_NE(none.error().find(kSymbolFontFile), std::string::npos);
    const Status gone = register_symbol_font("/nonexistent/ZorvSymbols.ttf");
    EXPECT_FALSE(gone.ok());
}

}  // namespace
}  // namespace zorv
