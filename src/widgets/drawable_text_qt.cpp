#include "widgets/drawable_text_qt.h"

#include <QFontMetricsF>
#include <QHash>

namespace zorv {

QString drawable_text(const QString& text, qreal line, const std::function<qreal(const QString&)>& advance) {
    QString out;
    out.reserve(text.size());
    for (char32_t c : text.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        if (c < 0x2000) {  // letters of every script, and the punctuation: measured sanely
            out += one;
            continue;
        }
        const qreal w = advance(one);
        out += w >= 0 && w <= 4 * line ? one : QStringLiteral("\u25A1");
    }
    return out;
}

QString drawable_text(const QString& text, const QFont& font) {
    // A measure per font and character: the texts are short, but a list
    // repeats the same few symbols in every row.
    static QHash<QString, qreal> measured;
    const QFontMetricsF fm(font);
    const QString key = font.key() + QLatin1Char('|') + font.families().join(QLatin1Char(',')) + QLatin1Char('|');
    return drawable_text(text, fm.height(), [&](const QString& one) {
        auto it = measured.constFind(key + one);
        if (it != measured.constEnd()) return *it;
        const qreal w = fm.horizontalAdvance(one);
        measured.insert(key + one, w);
        return w;
    });
}

}  // namespace zorv
