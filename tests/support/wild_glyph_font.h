// A tiny TrueType font whose one glyph, the puzzle piece U+1F9E9, reports
// absurd metrics: an advance of 4096 em and an ascent of 6 em. Some font
// engines measure a colour emoji that way (Wine's GDI with a colour bitmap
// font gives random advances of millions of pixels and a 128-pixel-high box
// for a 15-pixel font); widgets that lay out icon glyphs are tested with it.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QFontDatabase>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <cstdint>
#include <map>
#include <string>

namespace zorv::test {

inline const char* wild_glyph_family() { return "Zorv Wild Glyph"; }

namespace wild_font_detail {

struct Writer {
    QByteArray b;
    void u16(uint32_t v) { b.append(char(v >> 8)).append(char(v)); }
    void u32(uint32_t v) { u16(v >> 16); u16(v & 0xFFFF); }
    void i16(int v) { u16(uint16_t(int16_t(v))); }
};

inline uint32_t checksum(const QByteArray& t) {
    QByteArray p = t;
    while (p.size() % 4) p.append('\0');
    uint32_t sum = 0;
    for (int i = 0; i < p.size(); i += 4) sum += qFromBigEndian<uint32_t>(p.constData() + i);
    return sum;
}

inline QByteArray name_table(const QString& family) {
    const QString names[2] = {family, QStringLiteral("Regular")};
    QByteArray strings;
    Writer w;
    w.u16(0);
    w.u16(2);
    w.u16(6 + 2 * 12);
    for (int id = 0; id < 2; ++id) {
        QByteArray s;
        for (QChar c : names[id]) s.append(char(c.unicode() >> 8)).append(char(c.unicode()));
        w.u16(3);  // Windows, Unicode BMP, US English
        w.u16(1);
        w.u16(0x409);
        w.u16(id + 1);
        w.u16(s.size());
        w.u16(strings.size());
        strings += s;
    }
    return w.b + strings;
}

// The tables, by tag. Units per em 16; glyph 1 is a filled square.
inline std::map<std::string, QByteArray> tables() {
    std::map<std::string, QByteArray> t;
    Writer head;
    head.u32(0x00010000); head.u32(0x00010000); head.u32(0); head.u32(0x5F0F3CF5);
    head.u16(0x000B); head.u16(16);                       // flags, units per em
    for (int i = 0; i < 4; ++i) head.u32(0);               // created, modified
    head.i16(0); head.i16(0); head.i16(16); head.i16(16);  // bounding box
    head.u16(0); head.u16(8); head.i16(2); head.i16(0); head.i16(0);
    t["head"] = head.b;
    Writer hhea;
    hhea.u32(0x00010000); hhea.i16(96); hhea.i16(-4); hhea.i16(0);  // ascent 6 em
    hhea.u16(65535); hhea.i16(0); hhea.i16(0); hhea.i16(16); hhea.i16(1); hhea.i16(0); hhea.i16(0);
    for (int i = 0; i < 4; ++i) hhea.i16(0);
    hhea.i16(0); hhea.u16(2);
    t["hhea"] = hhea.b;
    Writer maxp;
    maxp.u32(0x00010000); maxp.u16(2); maxp.u16(4); maxp.u16(1); maxp.u16(0); maxp.u16(0); maxp.u16(2);
    for (int i = 0; i < 8; ++i) maxp.u16(0);
    t["maxp"] = maxp.b;
    Writer hmtx;
    hmtx.u16(8); hmtx.i16(0); hmtx.u16(65535); hmtx.i16(0);  // glyph 1: 4096 em wide
    t["hmtx"] = hmtx.b;
    Writer glyf;
    glyf.i16(1); glyf.i16(0); glyf.i16(0); glyf.i16(16); glyf.i16(16);
    glyf.u16(3); glyf.u16(0);
    for (int i = 0; i < 4; ++i) glyf.b.append(char(1));  // on-curve points, 16-bit deltas
    for (int dx : {0, 16, 0, -16}) glyf.i16(dx);
    for (int dy : {0, 0, 16, 0}) glyf.i16(dy);
    while (glyf.b.size() % 4) glyf.b.append('\0');
    t["glyf"] = glyf.b;
    Writer loca;
    loca.u16(0); loca.u16(0); loca.u16(glyf.b.size() / 2);
    t["loca"] = loca.b;
    Writer cmap;  // format 12: U+1F9E9 -> glyph 1
    cmap.u16(0); cmap.u16(1); cmap.u16(3); cmap.u16(10); cmap.u32(12);
    cmap.u16(12); cmap.u16(0); cmap.u32(28); cmap.u32(0); cmap.u32(1);
    cmap.u32(0x1F9E9); cmap.u32(0x1F9E9); cmap.u32(1);
    t["cmap"] = cmap.b;
    Writer post;
    post.u32(0x00030000);
    for (int i = 0; i < 7; ++i) post.u32(0);
    t["post"] = post.b;
    t["name"] = name_table(QString::fromLatin1(wild_glyph_family()));
    return t;
}

}  // namespace wild_font_detail

inline QByteArray wild_glyph_font() {
    using namespace wild_font_detail;
    const auto t = tables();
    Writer w;
    w.u32(0x00010000);
    w.u16(t.size());
    w.u16(128); w.u16(3); w.u16(t.size() * 16 - 128);
    QByteArray body;
    const int start = 12 + 16 * int(t.size());
    for (const auto& [tag, data] : t) {
        w.b.append(tag.c_str(), 4);
        w.u32(checksum(data));
        w.u32(start + body.size());
        w.u32(data.size());
        body += data;
        while (body.size() % 4) body.append('\0');
    }
    return w.b + body;
}

// Registers the font once; false when the platform would not take it.
inline bool install_wild_glyph_font() {
    static const int id = QFontDatabase::addApplicationFontFromData(wild_glyph_font());
    return id >= 0;
}

}  // namespace zorv::test

namespace zorv::test {

// While it lives, the list's text font "Arial" takes its puzzle glyph from
// the wild font (after the host's substitutes, which lack it), as the
// Windows build under Wine takes it from the host's colour emoji font.
class WildPuzzleGlyph {
public:
    WildPuzzleGlyph() : saved_(QFont::substitutes(QStringLiteral("Arial"))) {
        installed_ = install_wild_glyph_font();
        QStringList subs = saved_;
        subs << QStringLiteral("Liberation Sans") << QStringLiteral("DejaVu Sans")
             << QString::fromLatin1(wild_glyph_family());
        QFont::removeSubstitutions(QStringLiteral("Arial"));
        QFont::insertSubstitutions(QStringLiteral("Arial"), subs);
    }
    ~WildPuzzleGlyph() {
        QFont::removeSubstitutions(QStringLiteral("Arial"));
        if (!saved_.isEmpty()) QFont::insertSubstitutions(QStringLiteral("Arial"), saved_);
    }
    bool installed() const { return installed_; }

private:
    QStringList saved_;
    bool installed_ = false;
};

}  // namespace zorv::test
