#include "accounts/remove_accounts_dialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/palette.h"
#include "ui/modal_support_qt.h"
#include "ui/dialogs_qt.h"
#include "ui/theme_qt.h"
#include "ui/ui_port_qt.h"

namespace zorv {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

constexpr int kListRows = 8;

QHBoxLayout* button_row(QPushButton* yes, QPushButton* no, int outer) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 10, 0, 10);
    row->addStretch(1);
    row->addSpacing(outer);
    row->addWidget(yes);
    row->addSpacing(24);  // 12 to the right of "Yes", 12 to the left of "No"
    row->addWidget(no);
    row->addSpacing(outer);
    row->addStretch(1);
    return row;
}

QListWidget* make_name_list(QWidget* parent, const std::vector<std::string>& names) {
    auto* list = new QListWidget(parent);
    list->setObjectName("remove_list");
    list->setFont(arial(15, true));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFocusPolicy(Qt::StrongFocus);
    // 3-pixel ridge border inside a 3-pixel white highlight ring (shown while
    // the list has the focus); 26 pixels of extra inner width on each side.
    list->setStyleSheet(
        QStringLiteral("QListWidget { color: #fff; background-color: %2; border: 3px ridge #3a4452; padding: 0px 26px;"
                       " outline: none; }"
                       "QListWidget:focus { border: 3px solid #fff; }"
                       "QListWidget::item { color: #fff; background-color: %2; }"
                       "QListWidget::item:selected { color: #222; background-color: %1; }")
            .arg(palette::accent, palette::input));
    // A name wider than the list is shortened in its middle, whole in its tooltip.
    list->setTextElideMode(Qt::ElideMiddle);
    for (const std::string& n : names) {
        list->addItem(q(n));
        list->item(list->count() - 1)->setToolTip(q(n));
    }
    const QFontMetrics fm(list->font());
    const int row_h = fm.height() + 2;
    list->setFixedHeight(row_h * kListRows + 2 * 3 + 4);
    int widest = 0;
    for (const std::string& n : names) widest = std::max(widest, fm.horizontalAdvance(q(n)));
    list->setFixedWidth(std::clamp(widest, fm.horizontalAdvance(QStringLiteral("0")) * 20, 330) + 2 * 26 + 2 * 3 + 4);
    return list;
}

// The names selected, in list order.
std::vector<std::string> selected_names(QListWidget* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected()) out.push_back(list->item(i)->text().toStdString());
    return out;
}

// While one account at a time is chosen, a selection of several rows is cut
// down to the one that stands furthest down the list.
void keep_lowest_selected(QListWidget* list) {
    int lowest = -1, count = 0;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected()) {
            lowest = i;
            ++count;
        }
    if (count <= 1) return;
    QSignalBlocker block(list);
    for (int i = 0; i < list->count(); ++i) list->item(i)->setSelected(i == lowest);
    list->setCurrentRow(lowest, QItemSelectionModel::NoUpdate);
}

}  // namespace

bool custom_confirm_delete(QWidget* parent, const std::string& account_name) {
    QDialog* d = make_modal_dialog(parent, QStringLiteral("Confirm Delete"), 370, 150, palette::dialog);
    auto* col = new QVBoxLayout(d);
    col->setContentsMargins(0, 32, 0, 0);
    col->setSpacing(0);
    // The question stays whole; a name too long for its line is shortened in
    // its middle.
    const QString text = q(single_confirmation_text(account_name));
    const QString name = q(account_name);
    const int at = text.lastIndexOf(name);
    col->addWidget(make_name_prompt(d, text.left(at), name, text.mid(at + name.size()), palette::accent, palette::dialog, 13,
                                    370 - 2 * 16, false));
    col->addSpacing(18);
    QPushButton* yes = make_accept_button(d, QStringLiteral("Yes"), 12, 24, 5);
    QPushButton* no = make_refuse_button(d, QStringLiteral("No"), 12, 24, 5);
    yes->setObjectName("yes");
    no->setObjectName("no");
    col->addLayout(button_row(yes, no, 70 - 12));
    col->addStretch(1);
    // No key acts here: neither Return nor Escape answers.
    bind_dialog_keys(d, {}, {});
    fit_height(d);
    return run_confirmation(d, yes, no);
}

bool confirm_multi(QWidget* parent, const std::vector<std::string>& names) {
    QDialog* d = make_modal_dialog(parent, QStringLiteral("Confirm Delete"), 420, 220, palette::dialog);
    auto* col = new QVBoxLayout(d);
    col->setContentsMargins(0, 18, 0, 0);
    col->setSpacing(0);
    col->addWidget(make_prompt(d, q(multi_confirmation_heading(names.size())), palette::accent, palette::dialog, 13));
    col->addSpacing(8);
    // Each name shortened in its middle to fit a line; the dialog grows in
    // height when the lines need more than it has.
    QLabel* bullets = make_prompt(d, QString(), "#ffffff", palette::dialog, 11, false);
    std::vector<std::string> shown;
    for (const std::string& n : names)
        shown.push_back(elide_name(bullets->font(), q(n), 420 - 2 * 16 - bullets->fontMetrics().horizontalAdvance(
                                                                           QStringLiteral("\u2022 "))).toStdString());
    bullets->setText(q(multi_confirmation_bullets(shown)));
    if (shown != names) bullets->setToolTip(q(multi_confirmation_bullets(names)));
    bullets->setObjectName("bullets");
    bullets->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    bullets->setTextFormat(Qt::PlainText);
    col->addWidget(bullets, 0, Qt::AlignHCenter);
    col->addSpacing(8);
    QPushButton* yes = make_accept_button(d, QStringLiteral("Yes"), 12, 24, 5);
    QPushButton* no = make_refuse_button(d, QStringLiteral("No"), 12, 24, 5);
    yes->setObjectName("yes");
    no->setObjectName("no");
    col->addLayout(button_row(yes, no, 55 - 12));
    col->addStretch(1);
    bind_dialog_keys(d, [yes] { yes->click(); }, [no] { no->click(); });
    fit_height(d);
    return run_confirmation(d, yes, no);
}

namespace {

// "Remove multiple accounts": while off, a selection keeps only its lowest row.
QCheckBox* make_multi_switch(QDialog* d) {
    auto* multi = new QCheckBox(QStringLiteral("Remove multiple accounts (Ctrl/Shift)"), d);
    multi->setObjectName("remove_multiple");
    multi->setFont(arial(11, true));
    multi->setFocusPolicy(Qt::TabFocus);
    multi->setStyleSheet(
        QStringLiteral(
            "QCheckBox { color: #cfd8dc; background-color: %2; }"
            "QCheckBox:hover, QCheckBox:pressed { color: %1; }"
            "QCheckBox::indicator { width: 13px; height: 13px; background-color: %3; border: 1px solid #cfd8dc; }"
            "QCheckBox::indicator:checked { background-color: %1; border: 3px solid %3; }")
            .arg(palette::accent, palette::base, palette::input));
    // The styled indicator is wider than the one the size hint counts.
    multi->setMinimumWidth(multi->sizeHint().width() + 8);
    return multi;
}

QPushButton* make_remove_button(QDialog* d) {
    auto* remove = new QPushButton(QStringLiteral("REMOVE"), d);
    remove->setObjectName("remove_confirm");
    remove->setFont(arial(16, true));
    remove->setAutoDefault(false);
    remove->setDefault(false);
    remove->setCursor(Qt::PointingHandCursor);
    remove->setFocusPolicy(Qt::TabFocus);  // a click leaves the keyboard in the list
    remove->setStyleSheet(
        "QPushButton { color: #fff; background-color: #3352b8; border: 3px groove #3a4452; padding: 9px 24px;"
        " margin: 3px; outline: none; }"
        "QPushButton:focus { border: 3px solid #fff; }"
        + QStringLiteral("QPushButton:pressed { color: #222; background-color: %1; }").arg(palette::accent));
    return remove;
}

}  // namespace

QDialog* remove_user(QWidget* main_window, CommandRunner& runner, UiPort& ui, std::function<void()> load_users,
                     RemovalConfirmations confirm) {
    std::optional<std::vector<std::string>> names = removal_candidates_or_report(runner, ui);
    if (!names) return nullptr;

    QDialog* d = make_modal_dialog(main_window, QStringLiteral("Remove Account"), 410, 390, palette::base);
    auto* col = new QVBoxLayout(d);
    col->setContentsMargins(0, 22, 0, 0);
    col->setSpacing(0);
    col->addWidget(make_prompt(d, QStringLiteral("Select Account(s) to remove:"), palette::accent, palette::base, 17));
    col->addSpacing(10);

    QCheckBox* multi = make_multi_switch(d);
    col->addWidget(multi, 0, Qt::AlignHCenter);
    col->addSpacing(10);

    QListWidget* list = make_name_list(d, *names);
    col->addWidget(list, 0, Qt::AlignHCenter);
    col->addSpacing(16);

    QPushButton* remove = make_remove_button(d);
    col->addSpacing(10);
    col->addWidget(remove, 0, Qt::AlignHCenter);
    col->addSpacing(10);
    col->addStretch(1);

    QObject::connect(list, &QListWidget::itemSelectionChanged, d, [list, multi] {
        if (!multi->isChecked()) keep_lowest_selected(list);
    });
    if (list->count() > 0) {
        list->setCurrentRow(0);
        list->item(0)->setSelected(true);
    }

    if (!confirm.one) confirm.one = [d](const std::string& n) { return custom_confirm_delete(d, n); };
    if (!confirm.many) confirm.many = [d](const std::vector<std::string>& n) { return confirm_multi(d, n); };
    // Error boxes belong to the dialog, which stays open under its grab;
    // the success box belongs to the main window, as the dialog closes.
    auto dialog_ui = std::make_shared<BoxesOnDialog>(ui, d);
    QObject::connect(remove, &QPushButton::clicked, d,
                     [d, list, multi, &runner, dialog_ui, confirm, load_users = std::move(load_users)] {
                         RemovalResult r =
                             confirm_and_remove(runner, *dialog_ui, selected_names(list), multi->isChecked(), confirm);
                         if (r != RemovalResult::Removed) return;
                         d->close();
                         if (load_users) load_users();
                     });
    // Return acts as "REMOVE"; Escape does nothing.
    bind_dialog_keys(d, [remove] { remove->click(); }, {});

    d->show();
    d->raise();
    d->activateWindow();
    list->setFocus();
    return d;
}

}  // namespace zorv
