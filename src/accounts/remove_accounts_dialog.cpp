#include "accounts/remove_accounts_dialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/background.h"
#include "widgets/palette.h"
#include "ui/dialog_worker_qt.h"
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

// The confirmations asked from the removal's worker: shown on the UI
// thread, the worker waiting for the answer ("No" once the dialog is gone).
RemovalConfirmations confirmations_on_ui_thread(QDialog* d, const RemovalConfirmations& confirm) {
    QPointer<QObject> context = d;
    return {[context, one = confirm.one](const std::string& n) {
                return on_ui_thread_and_wait<bool>(context, [&] { return one(n); }, false);
            },
            [context, many = confirm.many](const std::vector<std::string>& n) {
                return on_ui_thread_and_wait<bool>(context, [&] { return many(n); }, false);
            }};
}

}  // namespace

namespace {

struct RemoveDialog {
    QDialog* d = nullptr;
    QListWidget* list = nullptr;
    QCheckBox* multi = nullptr;
    QPushButton* remove = nullptr;
};

// Whether the names offered are those of a listing made since the dialog
// opened; a "REMOVE" before then waits for it.
struct FreshNames {
    bool fresh = true;
    bool click_waiting = false;
};

RemoveDialog build_remove_dialog(QWidget* main_window, const std::vector<std::string>& names) {
    RemoveDialog r;
    r.d = make_modal_dialog(main_window, QStringLiteral("Remove Account"), 410, 390, palette::base);
    auto* col = new QVBoxLayout(r.d);
    col->setContentsMargins(0, 22, 0, 0);
    col->setSpacing(0);
    col->addWidget(make_prompt(r.d, QStringLiteral("Select Account(s) to remove:"), palette::accent, palette::base, 17));
    col->addSpacing(10);
    r.multi = make_multi_switch(r.d);
    col->addWidget(r.multi, 0, Qt::AlignHCenter);
    col->addSpacing(10);
    r.list = make_name_list(r.d, names);
    col->addWidget(r.list, 0, Qt::AlignHCenter);
    col->addSpacing(16);
    r.remove = make_remove_button(r.d);
    col->addSpacing(10);
    col->addWidget(r.remove, 0, Qt::AlignHCenter);
    col->addSpacing(10);
    col->addStretch(1);
    QObject::connect(r.list, &QListWidget::itemSelectionChanged, r.d, [list = r.list, multi = r.multi] {
        if (!multi->isChecked()) keep_lowest_selected(list);
    });
    if (r.list->count() > 0) {
        r.list->setCurrentRow(0);
        r.list->item(0)->setSelected(true);
    }
    return r;
}

void wire_removal(const RemoveDialog& r, CommandRunner& runner, UiPort& ui, std::function<void()> load_users,
                  RemovalConfirmations confirm, std::shared_ptr<FreshNames> names) {
    QDialog* d = r.d;
    if (!confirm.one) confirm.one = [d](const std::string& n) { return custom_confirm_delete(d, n); };
    if (!confirm.many) confirm.many = [d](const std::vector<std::string>& n) { return confirm_multi(d, n); };
    // Error boxes belong to the dialog, which stays open under its grab;
    // the success box belongs to the main window, as the dialog closes. The
    // removal runs on a worker; its confirmations and boxes on this thread.
    auto worker_ui = std::make_shared<DialogWorkerPort>(std::make_shared<BoxesOnDialog>(ui, d), d);
    const RemovalConfirmations asked = confirmations_on_ui_thread(d, confirm);
    QObject::connect(r.remove, &QPushButton::clicked, d,
                     [d, list = r.list, multi = r.multi, &runner, worker_ui, asked, names,
                      load_users = std::move(load_users)] {
                         if (!names->fresh) {
                             names->click_waiting = true;
                             return;
                         }
                         const std::vector<std::string> selected = selected_names(list);
                         const bool multiple = multi->isChecked();
                         const bool removed = run_dialog_job(d, [&runner, worker_ui, asked, selected, multiple] {
                             return confirm_and_remove(runner, *worker_ui, selected, multiple, asked) ==
                                    RemovalResult::Removed;
                         });
                         if (!removed) return;
                         d->close();
                         if (load_users) load_users();
                     });
    // Return acts as "REMOVE"; Escape does nothing.
    bind_dialog_keys(d, [remove = r.remove] { remove->click(); }, {});
}

QDialog* show_remove_dialog(const RemoveDialog& r) {
    r.d->show();
    r.d->raise();
    r.d->activateWindow();
    r.list->setFocus();
    return r.d;
}

// The list shows names (when they differ from what it shows), keeping the
// selected names that are still there, else selecting the first.
void show_names(QListWidget* list, const std::vector<std::string>& names) {
    std::vector<std::string> shown;
    for (int i = 0; i < list->count(); ++i) shown.push_back(list->item(i)->text().toStdString());
    if (shown == names) return;
    const std::vector<std::string> selected = selected_names(list);
    QSignalBlocker block(list);
    list->clear();
    int current = -1;
    for (const std::string& n : names) {
        list->addItem(q(n));
        QListWidgetItem* item = list->item(list->count() - 1);
        item->setToolTip(q(n));
        if (std::find(selected.begin(), selected.end(), n) == selected.end()) continue;
        item->setSelected(true);
        current = list->count() - 1;
    }
    if (current < 0 && list->count() > 0) {
        current = 0;
        list->item(0)->setSelected(true);
    }
    if (current >= 0) list->setCurrentRow(current, QItemSelectionModel::NoUpdate);
}

// The fresh listing's answer, on the UI thread: the dialog's names follow
// it; a failure or no name left closes the dialog with the box that
// "🗑 Remove Account" shows then. A "REMOVE" that waited goes on.
void take_fresh_names(const RemoveDialog& r, UiPort& ui, FreshNames& state, const std::vector<std::string>& names,
                      const std::string& error) {
    if (!error.empty() || names.empty()) {
        r.d->close();
        if (!error.empty()) ui.show_error("Error", "Failed to load users: " + error);
        else ui.show_success("No Accounts", "No accounts found to remove.");
        return;
    }
    show_names(r.list, names);
    state.fresh = true;
    if (state.click_waiting) r.remove->click();
}

}  // namespace

QDialog* remove_user(QWidget* main_window, CommandRunner& runner, UiPort& ui, std::function<void()> load_users,
                     RemovalConfirmations confirm) {
    std::optional<std::vector<std::string>> names = removal_candidates_or_report(runner, ui);
    if (!names) return nullptr;
    const RemoveDialog r = build_remove_dialog(main_window, *names);
    wire_removal(r, runner, ui, std::move(load_users), std::move(confirm), std::make_shared<FreshNames>());
    return show_remove_dialog(r);
}

QDialog* remove_user_from_latest(QWidget* main_window, CommandRunner& runner, UiPort& ui,
                                 const std::vector<std::string>& latest, std::function<void()> load_users,
                                 RemovalConfirmations confirm) {
    if (latest.empty()) return remove_user(main_window, runner, ui, std::move(load_users), std::move(confirm));
    const RemoveDialog r = build_remove_dialog(main_window, latest);
    auto state = std::make_shared<FreshNames>(FreshNames{false, false});
    wire_removal(r, runner, ui, std::move(load_users), std::move(confirm), state);
    QPointer<QDialog> alive = r.d;
    run_bg([&runner, &ui, r, state, alive] {
        Result<std::vector<std::string>> fresh = list_removal_candidates(runner);
        const std::vector<std::string> names = fresh.value_or({});
        const std::string error = fresh.ok() ? std::string() : fresh.error();
        post_to_ui_thread([&ui, r, state, alive, names, error] {
            if (alive) take_fresh_names(r, ui, *state, names, error);
        });
    });
    return show_remove_dialog(r);
}

}  // namespace zorv
