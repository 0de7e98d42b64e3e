#include "ui/dialogs_qt.h"

#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QLayout>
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

// A dialog button that shows it holds the keyboard focus by a 2-pixel
// outline in the accent colour, drawn in the 2-pixel margin around it (the
// style's own focus mark is hardly visible on the dark dialogs).
class OutlinedButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* ev) override {
        QPushButton::paintEvent(ev);
        if (!hasFocus()) return;
        QPainter p(this);
        p.setPen(QPen(QColor(QLatin1String(palette::accent)), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

QPushButton* styled_button(QWidget* parent, const QString& text, int points, const QString& css) {
    auto* b = new OutlinedButton(text, parent);
    b->setFont(arial(points, true));
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(css);
    return b;
}

QString button_css(const char* fg, const char* bg, const char* act_fg, const char* act_bg, const char* border,
                   int pad_x, int pad_y, const QString& extra = {}) {
    return QStringLiteral("QPushButton { color: %1; background-color: %2; border: 2px %5 %6; padding: %7px %8px;"
                          " margin: 2px; outline: none; %9 }"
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
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);  // prompts hold account names
    l->setFont(arial(points, bold));
    l->setText(drawable_text(text, l->font()));
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(colors_css(fg, bg));
    return l;
}

QString elide_name(const QFont& f, const QString& name, int width) {
    return QFontMetrics(f).elidedText(name, Qt::ElideMiddle, std::max(0, width));
}

QLabel* make_name_prompt(QWidget* parent, const QString& before, const QString& name, const QString& after,
                         const char* fg, const char* bg, int points, int width, bool may_wrap) {
    QLabel* l = make_prompt(parent, QString(), fg, bg, points);
    const QFontMetrics fm(l->font());
    // What shares the name's line: the rest of before's last line (only its
    // last word when the label may wrap there) and after's first line.
    QString lead = before.section(QLatin1Char('\n'), -1);
    if (may_wrap && lead.endsWith(QLatin1Char(' '))) lead.clear();
    const QString trail = after.section(QLatin1Char('\n'), 0, 0);
    const int room = width - fm.horizontalAdvance(lead + trail) - fm.horizontalAdvance(QLatin1Char(' '));
    const QString drawn = drawable_text(name, l->font());
    const QString shown = fm.horizontalAdvance(drawn) <= room ? drawn : elide_name(l->font(), drawn, room);
    l->setText(before + shown + after);
    if (shown != drawn) l->setToolTip(drawn);
    l->setWordWrap(may_wrap);
    return l;
}

void fit_height(QDialog* dialog) {
    QLayout* lay = dialog->layout();
    if (!lay) return;
    lay->activate();
    const int w = dialog->width();
    const int need = lay->hasHeightForWidth() ? lay->totalHeightForWidth(w) : lay->totalSizeHint().height();
    if (need > dialog->height()) dialog->setFixedSize(w, need);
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
                            .arg(QLatin1String(palette::input_text), QLatin1String(palette::input), QLatin1String(kRidge))
                            .arg(extra_h / 2)
                            .arg(extra_w / 2));
    if (masked) edit->setEchoMode(QLineEdit::Password);
    lay->addWidget(edit);
    frame->watch(edit);
    return {frame, edit};
}

QPushButton* make_accept_button(QWidget* parent, const QString& text, int points, int pad_x, int pad_y) {
    return styled_button(parent, text, points, button_css(palette::dialog, palette::accent, "#fff", "#21c964", "ridge", pad_x, pad_y));
}

QPushButton* make_refuse_button(QWidget* parent, const QString& text, int points, int pad_x, int pad_y) {
    return styled_button(parent, text, points, button_css("#fff", "#232a34", "#fff", "#444c56", "ridge", pad_x, pad_y));
}

QPushButton* make_action_button(QWidget* parent, const QString& text, int points, int pad_x, int pad_y) {
    // With the focus the grooved border turns into the white highlight ring
    // (the accent outline goes around it).
    return styled_button(parent, text, points,
                         button_css("#fff", "#21c964", "#fff", "#15944b", "groove", pad_x, pad_y) +
                             QStringLiteral("QPushButton:focus { border-color: #fff; }"));
}

QLabel* make_error_label(QWidget* parent, const char* bg) {
    auto* l = new QLabel(parent);
    l->setObjectName("error_label");
    l->setFont(arial(10, true));
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(colors_css(palette::error_text, bg));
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
