#include "widgets/mono_glyph_label_widget.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include "ui/theme_qt.h"
#include "support/wild_glyph_font.h"

namespace zorv {
namespace {

struct Seen {
    int glyph_pixels = 0;
    int off_colour = 0;  // pixels that are no blend of the background and the text colour
};

// Every pixel of the label is the background, the text colour or a blend of
// the two: a colour emoji drawn as it is would show its own colours.
Seen look(MonoGlyphLabel& l, QColor bg, QColor fg) {
    const QImage img = l.grab().toImage().convertToFormat(QImage::Format_RGB32);
    Seen s;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c == bg) continue;
            ++s.glyph_pixels;
            // The share of the text colour, read off the channel that differs most.
            const double a = double(c.green() - bg.green()) / (fg.green() - bg.green());
            auto expect = [&](int b, int f) { return b + a * (f - b); };
            if (std::abs(c.red() - expect(bg.red(), fg.red())) > 12 ||
                std::abs(c.blue() - expect(bg.blue(), fg.blue())) > 12)
                ++s.off_colour;
        }
    return s;
}

TEST(MonoGlyphLabel, IconsTakeTheTextColourAndFollowItsChanges) {
    const QColor bg("#0a0f1a");
    for (const char* glyph : {"\U0001F9E9", "\U0001F4C1", "\U0001F589", "\u2328\uFE0F", "\U0001F4DD"}) {
        MonoGlyphLabel l(QString::fromUtf8(glyph));
        l.setFont(with_symbol_fonts(arial(11, true)));
        l.setStyleSheet(colors_css("#4fa3c8", "#0a0f1a"));
        l.resize(l.sizeHint());
        Seen s = look(l, bg, QColor("#4fa3c8"));
        EXPECT_GT(s.glyph_pixels, 10) << glyph << ": nothing drawn";
        EXPECT_EQ(s.off_colour, 0) << glyph << ": drawn in colours of its own";
        l.setStyleSheet(colors_css("#21FFD0", "#0a0f1a"));  // hover
        s = look(l, bg, QColor("#21FFD0"));
        EXPECT_GT(s.glyph_pixels, 10) << glyph;
        EXPECT_EQ(s.off_colour, 0) << glyph << " on hover";
    }
}

// A glyph that the font engine measures absurdly (a colour emoji under
// Wine: millions of pixels wide, a box of 128-pixel bitmaps) gets a square of
// the font's line, so that it cannot stretch what it sits in; glyphs measured
// plausibly keep their measure.
TEST(MonoGlyphLabel, AnAbsurdlyMeasuredGlyphTakesASquareOfTheLine) {
    test::WildPuzzleGlyph wild;
    ASSERT_TRUE(wild.installed());
    const QFont font = with_symbol_fonts(arial(11, true));
    const QFontMetrics fm(font);
    const QString puzzle = QString::fromUtf8("🧩");
    ASSERT_GT(fm.horizontalAdvance(puzzle), 1000) << "the font engine does not measure the test glyph absurdly";
    for (QMargins margins : {QMargins(0, 0, 0, 0), QMargins(6, 3, 6, 3)}) {
        MonoGlyphLabel l(puzzle);
        l.setFont(font);
        l.setContentsMargins(margins);
        const QSize extra(margins.left() + margins.right(), margins.top() + margins.bottom());
        EXPECT_EQ(l.sizeHint(), QSize(fm.height(), fm.height()) + extra);
        EXPECT_EQ(l.minimumSizeHint(), QSize(fm.height(), fm.height()) + extra);
        // A text beside the glyph keeps its own width.
        MonoGlyphLabel titled(puzzle + QStringLiteral("  Menu"));
        titled.setFont(font);
        titled.setContentsMargins(margins);
        EXPECT_EQ(titled.sizeHint(),
                  QSize(fm.height() + fm.horizontalAdvance(QStringLiteral("  Menu")), fm.height()) + extra);
        MonoGlyphLabel folder(QString::fromUtf8("📁"));
        folder.setFont(font);
        folder.setContentsMargins(margins);
        EXPECT_EQ(folder.sizeHint(), folder.QLabel::sizeHint());
    }
}

TEST(MonoGlyphLabel, DropsTheEmojiPresentationSelector) {
    EXPECT_EQ(mono_glyph_text(QString::fromUtf8("\u2328\uFE0F")), QString::fromUtf8("\u2328"));
    EXPECT_EQ(mono_glyph_text(QStringLiteral("plain")), QStringLiteral("plain"));
}

}  // namespace
}  // namespace zorv
