#include "addons/menu_window.h"

#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "addons/shortkeys_window.h"
#include "core/app_paths.h"
#include "ui/modal_support_qt.h"
#include "ui/theme_qt.h"
#include "widgets/mono_glyph_label_widget.h"
#include "widgets/background_qt.h"
#include "widgets/palette.h"

namespace zorv {

namespace {


QString primary_css() {
    return QStringLiteral(
               "QPushButton { color: %2; background-color: %1; border: none; padding: 6px; }"
               "QPushButton:hover { background-color: #18e4be; }"
               "QPushButton:disabled { color: #7a8aa3; background-color: #2a3342; }")
        .arg(QLatin1String(palette::accent), QLatin1String(palette::addon_base));
}
QString ghost_css() {
    return QStringLiteral(
               "QPushButton { color: %1; background-color: #2a3342; border: none; padding: 6px; }"
               "QPushButton:hover { background-color: #364257; }")
        .arg(QLatin1String(palette::pale_text));
}

QLabel* label(const QString& text, const QFont& font, const char* fg, const char* bg, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    // Without this Qt guesses the format, and text that looks like markup would be rendered
    // instead of shown as typed.
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    l->setStyleSheet(colors_css(fg, bg));
    return l;
}

QFrame* frame(const char* bg, QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setFrameShape(QFrame::NoFrame);
    // The name ties the style sheet to this frame. QLabel derives from QFrame, so a bare QFrame
    // selector would also paint the labels inside.
    f->setObjectName("card");
    f->setStyleSheet(QStringLiteral("QFrame#card { background-color: %1; }").arg(QLatin1String(bg)));
    return f;
}

// One tool row in the card; openable when enabled and an action is given.
// The button runs the action and then closes the Menu window.
void row(QDialog* dlg, QVBoxLayout* card, const QString& title, const QString& desc,
         const std::function<void()>& on_click, bool enabled, const QString& icon) {
    QWidget* parent = card->parentWidget();
    QFrame* r = frame(palette::addon_card, parent);
    auto* g = new QGridLayout(r);
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(0);
    g->setVerticalSpacing(0);
    g->setColumnMinimumWidth(0, 26);
    g->setColumnStretch(1, 1);
    g->setColumnMinimumWidth(2, 100);

    // Drawn in its text colour, never as a colour emoji.
    auto* ic = new MonoGlyphLabel(icon, r);
    ic->setFont(with_symbol_fonts(consolas(12, true)));
    ic->setStyleSheet(colors_css(palette::pale_text, palette::addon_card));
    ic->setContentsMargins(0, 0, 8, 0);
    g->addWidget(ic, 0, 0, 2, 1, Qt::AlignTop | Qt::AlignLeft);
    QLabel* t = label(title, consolas(12, true), palette::pale_text, palette::addon_card, r);
    g->addWidget(t, 0, 1, Qt::AlignLeft);
    QLabel* d = label(desc, consolas(10), palette::muted_text, palette::addon_card, r);
    d->setContentsMargins(0, 2, 0, 0);
    // The Shortkeys line is wider than the fixed window allows: it wraps.
    d->setWordWrap(true);
    d->setMinimumWidth(std::min(QFontMetrics(d->font()).horizontalAdvance(desc) + 2, 300));
    d->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    g->addWidget(d, 1, 1, Qt::AlignLeft);

    auto* open = new QPushButton(QStringLiteral("Open"), r);
    open->setObjectName(QStringLiteral("open_") + title);
    open->setStyleSheet(primary_css());
    open->setCursor(Qt::PointingHandCursor);
    g->addWidget(open, 0, 2, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
    if (enabled && on_click) {
        QPointer<QDialog> menu(dlg);
        QObject::connect(open, &QPushButton::clicked, dlg, [menu, on_click] {
            // open_then_close: the action reports its own failure; the
            // Menu window closes in any case.
            on_click();
            if (menu) menu->close();
        });
    } else {
        open->setEnabled(false);
    }

    auto* wrap = new QHBoxLayout();
    wrap->setContentsMargins(12, 10, 12, 10);
    wrap->addWidget(r);
    card->addLayout(wrap);
}

// The title and the line under it.
QVBoxLayout* menu_header(QDialog* dlg) {
    auto* header = new QVBoxLayout();
    header->setContentsMargins(16, 16, 16, 6);
    header->setSpacing(0);
    auto* title = new MonoGlyphLabel(QStringLiteral("🧰  Zorv Menu"), dlg);
    title->setFont(with_symbol_fonts(consolas(16, true)));
    title->setStyleSheet(colors_css(palette::accent, palette::addon_base));
    header->addWidget(title);
    QLabel* sub = label(QStringLiteral("Pick a tool to open"), consolas(11), "#8bbce8", palette::addon_base, dlg);
    sub->setContentsMargins(0, 2, 0, 6);
    header->addWidget(sub);
    return header;
}

// The card of tools: Shortkeys opens; the others are coming soon.
QHBoxLayout* tool_card(QDialog* dlg, const MenuHooks& hooks) {
    auto* card_wrap = new QHBoxLayout();
    card_wrap->setContentsMargins(16, 6, 16, 10);
    QFrame* card = frame(palette::addon_card, dlg);
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(0, 0, 0, 0);
    card_layout->setSpacing(0);
    card_wrap->addWidget(card);

    QPointer<QDialog> menu(dlg);
    auto open_shortkeys = [menu, hooks] {
        const Status opened = hooks.open_shortkeys ? hooks.open_shortkeys() : fail("no Shortkeys window in this program");
        if (!opened)
            hooks.error_box(menu, QStringLiteral("Shortkeys"),
                            QStringLiteral("Failed to open Shortkeys:\n") + QString::fromStdString(opened.error()));
    };
    row(dlg, card_layout, QStringLiteral("Shortkeys"),
        QStringLiteral("Text Expansions (instant) — multi-line + {ENTER}/{TAB}"), open_shortkeys, true,
        QStringLiteral("⌨️"));
    row(dlg, card_layout, QStringLiteral("Auto Typer"), QStringLiteral("Fast, safe ad/chat typing (coming soon)"), {},
        false, QStringLiteral("📝"));
    row(dlg, card_layout, QStringLiteral("Add-ons Center"), QStringLiteral("More tools & integrations (coming soon)"),
        {}, false, QStringLiteral("🧩"));
    card_layout->addStretch(1);
    return card_wrap;
}

// The version and the Close button.
QHBoxLayout* menu_footer(QDialog* dlg) {
    auto* footer = new QHBoxLayout();
    footer->setContentsMargins(16, 0, 16, 12);
    footer->addWidget(label(QStringLiteral("Zorv Launcher v%1").arg(QLatin1String(VERSION)), consolas(11),
                            "#8bbce8", palette::addon_base, dlg));
    footer->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Close"), dlg);
    close->setObjectName("close");
    close->setStyleSheet(ghost_css());
    close->setAutoDefault(false);
    close->setMinimumWidth(QFontMetrics(close->font()).horizontalAdvance(QLatin1Char('0')) * 10 + 12);
    QObject::connect(close, &QPushButton::clicked, dlg, &QDialog::close);
    footer->addWidget(close);
    return footer;
}

}  // namespace

MenuHooks menu_hooks(QWidget* root, const std::string& appdata_dir, InstantEngine& engine) {
    MenuHooks h;
    h.open_shortkeys = [root, appdata_dir, &engine]() -> Status {
        Result<ShortkeysUI*> w = open_addons_center(root, appdata_dir, engine);
        if (!w) return w.error_value();
        return {};
    };
    return h;
}

QDialog* build_menu_window(QWidget* root, MenuHooks hooks) {
    if (!hooks.error_box)
        hooks.error_box = [](QWidget* parent, const QString& title, const QString& text) {
            plain_message_box(parent, QMessageBox::Critical, title, text);
        };

    auto* dlg = new QDialog(root);
    dlg->setObjectName("menu_window");
    dlg->setWindowTitle(QStringLiteral("Zorv — Menu"));
    dlg->setWindowModality(Qt::ApplicationModal);
    dlg->setFixedSize(520, 380);
    fill_background(dlg, palette::addon_base);

    auto* outer = new QVBoxLayout(dlg);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addLayout(menu_header(dlg));
    outer->addLayout(tool_card(dlg, hooks), 1);
    outer->addLayout(menu_footer(dlg));

    // Close and the close box end it; Escape does nothing (nor does Return).
    bind_dialog_keys(dlg, {}, {});
    dlg->setFocus();
    return dlg;
}

void open_menu_window(QWidget* root, MenuHooks hooks) {
    QDialog* dlg = build_menu_window(root, std::move(hooks));
    dlg->setFocus();
    // Blocks in a nested event loop until the dialog closes, so a row's action runs inside this
    // call. The delete after it also frees the child widgets and the handlers with their copies of
    // the hooks.
    dlg->exec();
    delete dlg;
}

}  // namespace zorv
