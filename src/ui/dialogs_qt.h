// The shared look and behaviour of the small modal dialogs (password,
// create, remove, rename, confirmations).
//
// A dialog is built like this:
//
//   QDialog* d = make_modal_dialog(opener, "Rename Account", 360, 180, palette::base);
//   auto* col = new QVBoxLayout(d);
//   col->addWidget(make_prompt(d, "Rename 'x' to:", palette::accent, palette::base, 12));
//   RingField f = make_input_field(d, palette::prompt_green, 12, /*masked=*/false);
//   col->addWidget(f.frame);              // f.edit is the QLineEdit inside the ring
//   QPushButton* go = make_action_button(d, "Rename", 12);
//   ...
//   d->show();                            // or exec() when the caller waits
//
// Every dialog is an application-modal child of its opener: the windows behind
// it ignore the mouse and keys until it closes, and it stays above the opener.
// Buttons made here are never "default" buttons, so Return does nothing
// unless a dialog binds it itself (each dialog decides what its keys do).
#pragma once

#include <QString>
#include "widgets/palette.h"

class QDialog;
class QFont;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace zorv {

// A fixed-size (w x h, not resizable) application-modal child dialog of
// opener with the given title and background. Deleted when closed. The title
// bar's close button rejects it.
QDialog* make_modal_dialog(QWidget* opener, const QString& title, int w, int h, const char* bg);

// A centred Arial label (bold unless told otherwise) in fg on bg.
QLabel* make_prompt(QWidget* parent, const QString& text, const char* fg, const char* bg, int points,
                    bool bold = true);

// A prompt that holds an account name: before + name + after, where the
// name is shortened in its middle ("iron…002") when the line that holds it
// would be wider than `width`, so the question always stays whole. The full
// name is then the label's tooltip. With may_wrap the label wraps, and the
// name may stand on a line of its own (before ends with a space); the dialog
// grows in height for it (fit_height).
QLabel* make_name_prompt(QWidget* parent, const QString& before, const QString& name, const QString& after,
                         const char* fg, const char* bg, int points, int width, bool may_wrap);

// name shortened in its middle to at most `width` pixels in font f (as is
// when it fits).
QString elide_name(const QFont& f, const QString& name, int width);

// Keeps a fixed-size dialog's width and makes it taller when its content
// needs more height than it was given (a prompt that wraps, a longer list).
void fit_height(QDialog* dialog);

// The input field: text #fff on #10141c in Arial `points`, 2-pixel ridge
// border, insertion cursor in ring_color and a 2-pixel highlight ring in
// ring_color while it has the keyboard focus. masked shows every character as
// "*". extra_w / extra_h are the extra inner width and height in pixels.
struct RingField {
    QWidget* frame = nullptr;  // add this to the layout
    QLineEdit* edit = nullptr;
};
RingField make_input_field(QWidget* parent, const char* ring_color, int points, bool masked, int extra_w = 10,
                           int extra_h = 4);

// Buttons (Arial bold `points`; pad_x / pad_y are the text padding).
// Accepting ("OK", "Yes"): #191f28 on the accent, pressed #fff on #21c964, ridge.
QPushButton* make_accept_button(QWidget* parent, const QString& text, int points, int pad_x = 18, int pad_y = 5);
// Refusing ("Cancel", "No"): #fff on #232a34, pressed #fff on #444c56, ridge.
QPushButton* make_refuse_button(QWidget* parent, const QString& text, int points, int pad_x = 18, int pad_y = 5);
// Action ("Create", "Rename"): #fff on #21c964, pressed #fff on #15944b,
// grooved border, 2-pixel #fff highlight ring.
QPushButton* make_action_button(QWidget* parent, const QString& text, int points, int pad_x = 18, int pad_y = 6);

// The inline error label: empty, Arial 10 bold, #d8392f on bg.
QLabel* make_error_label(QWidget* parent, const char* bg);

// Runs a built yes/no dialog until it closes: true only when `yes` was
// clicked; `no`, the close button or anything else gives false.
bool run_confirmation(QDialog* dialog, QPushButton* yes, QPushButton* no);

}  // namespace zorv
