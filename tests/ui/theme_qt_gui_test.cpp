#include "ui/theme_qt.h"

#include <QFontInfo>
#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace zorv {
namespace {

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
