// Opaque widget backgrounds of the dark look.
#pragma once

class QWidget;

namespace zorv {

// Sets the widget's window colour to `colour` (#rrggbb) and has the widget
// fill its background with it, so whatever lies beneath (the code rain) is
// neither painted nor repainted there.
void fill_background(QWidget* w, const char* colour);

}  // namespace zorv
