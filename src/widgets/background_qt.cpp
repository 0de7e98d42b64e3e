/*
 * Gives a widget a solid background by recolouring its own palette and turning on automatic
 * filling.
 */
#include "widgets/background_qt.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace zorv {

void fill_background(QWidget* w, const char* colour) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, QColor(colour));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

}  // namespace zorv
