#include "accounts/create_account_dialog.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "widgets/palette.h"
#include "ui/dialog_worker_qt.h"
#include "ui/dialogs_qt.h"
#include "ui/modal_support_qt.h"
#include "ui/theme_qt.h"

namespace zorv {

namespace {

// Arial 12, #fff on the dialog, the accent while active; the indicator is filled
// with #10141c and shows a white dot when chosen.
QRadioButton* make_type_radio(QWidget* parent, const QString& text, const char* object_name) {
    auto* r = new QRadioButton(text, parent);
    r->setObjectName(object_name);
    r->setFont(arial(12));
    r->setCursor(Qt::PointingHandCursor);
    r->setStyleSheet(QStringLiteral(
        "QRadioButton { color: #fff; background-color: %1; padding: 2px 0px; }"
        "QRadioButton:hover, QRadioButton:pressed { color: %3; background-color: %1; }"
        "QRadioButton::indicator { width: 12px; height: 12px; border: 1px solid #8a94a3; border-radius: 7px;"
        " background-color: %2; }"
        "QRadioButton::indicator:checked { background-color: qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5,"
        " fy:0.5, stop:0 #fff, stop:0.45 #fff, stop:0.55 %2, stop:1 %2); }")
                         .arg(QLatin1String(palette::dialog), QLatin1String(palette::input), QLatin1String(palette::accent)));
    return r;
}

// The dialog's fields and its button.
struct CreateForm {
    QLineEdit* name = nullptr;
    QLineEdit* password = nullptr;
    // One pointer is enough to read the choice: exactly one of the two radios is checked, so this
    // one being off means Jagex.
    QRadioButton* runelite = nullptr;  // else the Jagex type
    QPushButton* create = nullptr;
};

// The two type radios, Jagex chosen; returns the RuneLite one.
QRadioButton* add_type_radios(QDialog* d, QVBoxLayout* col) {
    auto* radios = new QWidget(d);
    radios->setStyleSheet(colors_css("#fff", palette::dialog));
    auto* radio_col = new QVBoxLayout(radios);
    radio_col->setContentsMargins(0, 0, 0, 0);
    radio_col->setSpacing(0);
    QRadioButton* jagex = make_type_radio(radios, QStringLiteral("Jagex Launcher account"), "type_jagex");
    QRadioButton* runelite = make_type_radio(radios, QStringLiteral("RuneLite Legacy account"), "type_runelite");
    radio_col->addWidget(jagex, 0, Qt::AlignLeft);
    radio_col->addWidget(runelite, 0, Qt::AlignLeft);
    auto* types = new QButtonGroup(d);
    types->addButton(jagex);
    types->addButton(runelite);
    jagex->setChecked(true);
    col->addWidget(radios, 0, Qt::AlignHCenter);
    col->addSpacing(12);
    return runelite;
}

CreateForm build_create_form(QDialog* d) {
    auto* col = new QVBoxLayout(d);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto add_label = [&](const QString& text, int above, int below) {
        col->addSpacing(above);
        col->addWidget(make_prompt(d, text, palette::prompt_green, palette::dialog, 13));
        col->addSpacing(below);
    };
    auto add_field = [&](bool masked, const char* object_name, int below) {
        RingField f = make_input_field(d, palette::prompt_green, 12, masked, 12, 3);
        f.edit->setObjectName(object_name);
        // Room for about twenty characters, as an entry has by default.
        f.edit->setMinimumWidth(f.edit->fontMetrics().averageCharWidth() * 20 + 12);
        col->addWidget(f.frame, 0, Qt::AlignHCenter);
        col->addSpacing(below);
        return f.edit;
    };

    CreateForm f;
    add_label(QStringLiteral("Enter new Account name:"), 16, 8);
    f.name = add_field(false, "name_field", 10);
    add_label(QStringLiteral("Enter password:"), 2, 8);
    f.password = add_field(true, "password_field", 10);
    add_label(QStringLiteral("Account Type:"), 6, 8);
    f.runelite = add_type_radios(d, col);

    f.create = make_action_button(d, QStringLiteral("Create"), 12);
    f.create->setObjectName("create_button");
    f.create->setFocusPolicy(Qt::TabFocus);  // a click leaves the keyboard where it was
    col->addSpacing(8);
    col->addWidget(f.create, 0, Qt::AlignHCenter);
    col->addSpacing(8);
    col->addStretch(1);
    return f;
}

// What "Create", Return and keypad Enter do.
std::function<void()> create_submit(QDialog* d, const CreateForm& f, CreateDialogDeps deps, QWidget* root) {
    auto shared = std::make_shared<CreateDialogDeps>(std::move(deps));
    auto dialog_ui = std::make_shared<BoxesOnDialog>(*shared->ui, d);
    QPointer<QWidget> main_window = root;
    // The commands run on a worker; what the steps ask of the window (boxes,
    // the set-up's start, focus, closing, the refresh) on this thread, in order.
    auto worker_ui = std::make_shared<DialogWorkerPort>(dialog_ui, d);
    QPointer<QObject> context = d;
    return [d, f, shared, worker_ui, main_window, context] {
        CreateInput in = read_create_input(f.name->text().toStdString(), f.password->text().toStdString(),
                                           f.runelite->isChecked() ? "RuneLite" : "Jagex");
        auto start = shared->start_provisioning;
        CreateAccountDeps cd{*shared->runner, *worker_ui, *shared->ui, shared->store, shared->admins, {}, {}, {}, {}};
        cd.start_provisioning = [context, start](const std::string& name, const std::string& password) {
            return on_ui_thread_and_wait<bool>(context, [&] { return start && start(name, password); }, false);
        };
        cd.focus_main = [context, main_window] {
            on_ui_thread_and_wait(context, [main_window] {
                if (main_window) main_window->activateWindow();
            });
        };
        cd.record = shared->record;
        cd.close_dialog = [context, d] { on_ui_thread_and_wait(context, [d] { d->close(); }); };
        // The dialog has closed by then: the refresh outlives it.
        cd.load_users = [load = shared->load_users] {
            if (load) on_ui_thread_and_wait(QPointer<QObject>(QCoreApplication::instance()), load);
        };
        run_dialog_job(d, [in, cd] { return submit_create_account(in, cd) == SubmitOutcome::Created; });
    };
}

}  // namespace

QDialog* create_user(QWidget* root, CreateDialogDeps deps) {
    QDialog* d = make_modal_dialog(root, QStringLiteral("Create New Account"), 360, 400, palette::dialog);
    const CreateForm f = build_create_form(d);
    const std::function<void()> submit = create_submit(d, f, std::move(deps), root);
    QObject::connect(f.create, &QPushButton::clicked, d, submit);
    // Return and keypad Enter submit from anywhere in the dialog; no key
    // cancels (only the title bar's close button does).
    bind_dialog_keys(d, submit, {});

    d->show();
    d->raise();
    d->activateWindow();
    f.name->setFocus();
    return d;
}

}  // namespace zorv
