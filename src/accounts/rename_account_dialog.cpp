#include "accounts/rename_account_dialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/dialog_worker_qt.h"
#include "ui/dialogs_qt.h"
#include "ui/modal_support_qt.h"

namespace zorv {

QDialog* rename_user_inline(QWidget* main_window, CommandRunner& runner, UiPort& ui, AccountTypeStore store,
                            const std::string& old_name, std::function<void()> load_users, RenameHooks hooks) {
    QDialog* d = make_modal_dialog(main_window, QStringLiteral("Rename Account"), 360, 180, palette::base);
    auto* col = new QVBoxLayout(d);
    col->setContentsMargins(0, 18, 0, 0);
    col->setSpacing(0);
    col->addWidget(make_name_prompt(d, QStringLiteral("Rename '"), QString::fromStdString(old_name),
                                    QStringLiteral("' to:"), palette::accent, palette::base, 12, 360 - 2 * 16, false));
    col->addSpacing(8);

    RingField field = make_input_field(d, palette::prompt_green, 12, /*masked=*/false, 10, 3);
    field.edit->setObjectName("rename_field");
    auto* field_row = new QHBoxLayout;
    field_row->setContentsMargins(20, 0, 20, 0);
    field_row->addWidget(field.frame);
    col->addLayout(field_row);
    col->addSpacing(12);

    QPushButton* rename = make_action_button(d, QStringLiteral("Rename"), 12, 18, 6);
    rename->setObjectName("rename_button");
    rename->setFocusPolicy(Qt::TabFocus);  // a click leaves the keyboard in the field
    col->addWidget(rename, 0, Qt::AlignHCenter);
    col->addSpacing(12);
    col->addStretch(1);

    // The rename's commands run on a worker; its boxes on this thread.
    auto worker_ui = std::make_shared<DialogWorkerPort>(std::make_shared<BoxesOnDialog>(ui, d), d);
    QObject::connect(rename, &QPushButton::clicked, d,
                     [d, edit = field.edit, &runner, worker_ui, store = std::move(store), old_name,
                      load_users = std::move(load_users), hooks = std::move(hooks)] {
                         const std::string typed = edit->text().toStdString();
                         const bool renamed = run_dialog_job(d, [&runner, worker_ui, &store, &old_name, typed, &hooks] {
                             return do_rename(runner, *worker_ui, store, old_name, typed, hooks);
                         });
                         if (!renamed) return;
                         d->close();
                         if (load_users) load_users();
                     });
    // Neither Return nor Escape does anything here.
    bind_dialog_keys(d, {}, {});

    d->show();
    d->raise();
    d->activateWindow();
    field.edit->setFocus();
    return d;
}

}  // namespace zorv
