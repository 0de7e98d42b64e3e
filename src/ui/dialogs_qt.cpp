#include "ui/dialogs_qt.h"

#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>

#include "ui/theme_qt.h"
#include "widgets/palette.h"

namespace zorv {

namespace {

constexpr const char* kRidge = "#3a4452";  // the light/dark sides of a 2-pixel ridge or groove

// A line edit whose insertion cursor is drawn in a colour of its own (Qt
// would draw it in the text colour).
// Hides the built-in text cursor; ColoredCursorEdit draws its own.
class NoTextCursorStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric m, const QStyleOption* opt, const QWidget* w) const override {
        if (m == PM_TextCursorWidth) return 0;
        return QProxyStyle::pixelMetric(m, opt, w);
    }
};

class ColoredCursorEdit : public QLineEdit {
public:
    ColoredCursorEdit(QWidget* parent, QColor cursor) : QLineEdit(parent), cursor_(cursor) {
        style_ = new NoTextCursorStyle;
        style_->setParent(this);
        setStyle(style_);  // before any style sheet, which then builds on it
    }

protected:
    void paintEvent(QPaintEvent* ev) override {
        QLineEdit::paintEvent(ev);
        if (!hasFocus() || isReadOnly()) return;
        QPainter p(this);
        QRect r = cursorRect();
        p.fillRect(QRect(r.center().x(), r.top(), 2, r.height()), cursor_);
    }

private:
    QColor cursor_;
    NoTextCursorStyle* style_ = nullptr;
};

// Draws a 2-pixel ring around its one child while that child has the
// keyboard focus, and the background colour of its parent otherwise.
class RingFrame : public QFrame {
public:
    RingFrame(QWidget* parent, QString ring) : QFrame(parent), ring_(std::move(ring)) {
        setObjectName("ring");
        set_focused(false);
    }
    void watch(QWidget* child) { child->installEventFilter(this); }

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (ev->type() == QEvent::FocusIn) set_focused(true);
        else if (ev->type() == QEvent::FocusOut) set_focused(false);
        return QFrame::eventFilter(obj, ev);
    }

private:
    void set_focused(bool on) {
        setStyleSheet(QStringLiteral("QFrame#ring { border: 2px solid %1; background: transparent; }")
                          .arg(on ? ring_ : QStringLiteral("transparent")));
    }
    QString ring_;
};

QPushButton* styled_button(QWidget* parent, const QString& text, int points, const QString& css) {
    auto* b = new QPushButton(text, parent);
    b->setFont(arial(points, true));
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(css);
    return b;
}

QString button_css(const char* fg, const char* bg, const char* act_fg, const char* act_bg, const char* border,
                   int pad_x, int pad_y, const QString& extra = {}) {
    return QStringLiteral("QPushButton { color: %1; background-color: %2; border: 2px %5 %6; padding: %7px %8px; %9 }"
                          "QPushButton:pressed { color: %3; background-color: %4; }")
        .arg(QLatin1String(fg), QLatin1String(bg), QLatin1String(act_fg), QLatin1String(act_bg), QLatin1String(border),
             QLatin1String(kRidge))
        .arg(pad_y)
        .arg(pad_x)
        .arg(extra);
}

}  // namespace

QDialog* make_modal_dialog(QWidget* opener, const QString& title, int w, int h, const char* bg) {
    auto* d = new QDialog(opener);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowTitle(title);
    d->setWindowModality(Qt::ApplicationModal);
    d->setFixedSize(w, h);
    d->setObjectName("modal_dialog");
    d->setAttribute(Qt::WA_StyledBackground, true);
    d->setStyleSheet(QStringLiteral("QDialog#modal_dialog { background-color: %1; }").arg(QLatin1String(bg)));
    return d;
}

QLabel* make_prompt(QWidget* parent, const QString& text, const char* fg, const char* bg, int points, bool bold) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);  // prompts hold account names
    l->setFont(arial(points, bold));
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(colors_css(fg, bg));
    return l;
}

RingField make_input_field(QWidget* parent, const char* ring_color, int points, bool masked, int extra_w, int extra_h) {
    auto* frame = new RingFrame(parent, QLatin1String(ring_color));
    auto* lay = new QHBoxLayout(frame);
    lay->setContentsMargins(2, 2, 2, 2);
    auto* edit = new ColoredCursorEdit(frame, QColor(QLatin1String(ring_color)));
    edit->setFont(arial(points));
    // Extra inner width and height go around the text, as padding.
    edit->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background-color: %2; border: 2px ridge %3;"
                                       " padding: %4px %5px; lineedit-password-character: 42; }")
                            .arg(QLatin1String(kInputFg), QLatin1String(kInputBg), QLatin1String(kRidge))
                            .arg(extra_h / 2)
                            .arg(extra_w / 2));
    if (masked) edit->setEchoMode(QLineEdit::Password);
    lay->addWidget(edit);
    frame->watch(edit);
    return {frame, edit};
}

QPushButton* make_accept_button(QWidget* parent, const QString& text, int points, int pad_x, int pad_y) {
    return styled_button(parent, text, points, button_css("#191f28", palette::accent, "#fff", "#21c964", "ridge", pad_x, pad_y));
}

QPushButton* make_refuse_button(QWidget* parent, const QString& text, int points, int pad_x, int pad_y) {
    return styled_button(parent, text, points, button_css("#fff", "#232a34", "#fff", "#444c56", "ridge", pad_x, pad_y));
}

QPushButton* make_action_button(QWidget* parent, const QString& text, int points, int pad_x, int pad_y) {
    // The white highlight ring sits outside the grooved border.
    return styled_button(parent, text, points,
                         button_css("#fff", "#21c964", "#fff", "#15944b", "groove", pad_x, pad_y,
                                    QStringLiteral("outline: none; margin: 2px;")) +
                             QStringLiteral("QPushButton:focus { border-color: #fff; }"));
}

QLabel* make_error_label(QWidget* parent, const char* bg) {
    auto* l = new QLabel(parent);
    l->setObjectName("error_label");
    l->setFont(arial(10, true));
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(colors_css(kErrorText, bg));
    return l;
}

bool run_confirmation(QDialog* dialog, QPushButton* yes, QPushButton* no) {
    bool chosen_yes = false;
    QObject::connect(yes, &QPushButton::clicked, dialog, [dialog, &chosen_yes] {
        chosen_yes = true;
        dialog->accept();
    });
    QObject::connect(no, &QPushButton::clicked, dialog, &QDialog::reject);
    dialog->exec();
    return chosen_yes;
}

}  // namespace zorv
