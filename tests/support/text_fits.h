// Checks for fixed-size dialogs: every label lies inside the dialog and has
// the room its text needs, so no text is cut off.
#pragma once

#include <QFontMetrics>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

namespace zorv::test {

inline ::testing::AssertionResult texts_fit(QWidget* dialog) {
    for (QLabel* l : dialog->findChildren<QLabel*>()) {
        if (!l->isVisibleTo(dialog) || l->text().isEmpty()) continue;
        const QRect r(l->mapTo(dialog, QPoint(0, 0)), l->size());
        if (!dialog->rect().contains(r))
            return ::testing::AssertionFailure() << "label outside the dialog: " << l->text().toStdString();
        const int need_h = l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().height();
        if (l->height() < need_h)
            return ::testing::AssertionFailure() << "label cut in height: " << l->text().toStdString();
        const QFontMetrics fm(l->font());
        for (const QString& line : l->text().split(QLatin1Char('\n')))
            if (!l->wordWrap() && fm.horizontalAdvance(line) > l->contentsRect().width())
                return ::testing::AssertionFailure() << "line cut in width: " << line.toStdString();
    }
    return ::testing::AssertionSuccess();
}

}  // namespace zorv::test
