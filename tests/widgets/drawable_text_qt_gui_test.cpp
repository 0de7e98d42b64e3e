#include "widgets/drawable_text_qt.h"

#include <gtest/gtest.h>

#include "ui/theme_qt.h"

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

}  // namespace
}  // namespace zorv
