#include "app/application.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <future>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>

#include "accounts/account_shortcut.h"
#include "accounts/remove_accounts_dialog.h"
#include "accounts/rename_account_dialog.h"
#include "addons/menu_window.h"
#include "app/feature_deps.h"
#include "app/startup_trace.h"
#include "core/background.h"
#include "guard/exit_cleanup.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/http_post.h"
#include "platform/keyboard.h"
#include "platform/utf8_path.h"
#include "ui/clipboard_qt.h"
#include "ui/modal_support_qt.h"
#include "ui/own_focus_qt.h"
#include "ui/theme_qt.h"

namespace zorv {

namespace {

constexpr const char* kTitle = "Zorv Services - Jagex Launcher";

// The process's keyboard facility, made on the first call of any of its
// functions.
class FirstUseKeyboard final : public KeyboardFacility {
public:
    bool available() const override { return system_keyboard().available(); }
    Result<KeyHookHandle> install(KeyHandler handler) override { return system_keyboard().install(std::move(handler)); }
    void remove(KeyHookHandle handle) override { system_keyboard().remove(handle); }
    Status press(const std::string& combo) override { return system_keyboard().press(combo); }
    Status type_text(const std::string& utf8) override { return system_keyboard().type_text(utf8); }
    Status expand(const Expansion& e) override { return system_keyboard().expand(e); }
    void prepare(const std::u32string& text, const std::u32string& held_keys) override {
        system_keyboard().prepare(text, held_keys);
    }
    bool focus_is_secret() const override { return system_keyboard().focus_is_secret(); }
};

// Fills the font database and the fallback lists of the window's fonts,
// which every thread shares: fontconfig's listing and sorting cost the
// window's first text several milliseconds, which a worker spends instead
// while the start-up goes on.
[[maybe_unused]] void prepare_window_fonts() {
    QFontDatabase::families();
    const QFont fonts[] = {consolas(9),
                           consolas(16, true),
                           arial(11, true),
                           arial(12, true),
                           arial(13, true),
                           with_symbol_fonts(arial(11, true)),
                           with_symbol_fonts(arial(14)),
                           with_symbol_fonts(arial(15, true))};
    for (const QFont& f : fonts) QFontMetricsF(f).height();
}

// With the start-up trace on, every hold of the event loop over 60 ms is
// traced ("event loop held N ms"), for the measuring scripts: a 10 ms timer
// that came late by that much.
void watch_event_loop() {
    if (!std::getenv("ZORV_TRACE_STARTUP")) return;
    auto* timer = new QTimer(qApp);
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    QObject::connect(timer, &QTimer::timeout, timer, [since] {
        const qint64 gap = since->restart();
        if (gap > 60) trace_startup(("event loop held " + std::to_string(gap) + " ms").c_str());
    });
    timer->start(10);
}

KeyboardFacility& first_use_keyboard() {
    static FirstUseKeyboard kb;
    return kb;
}

}  // namespace

Application::Application(std::string appdata_dir)
    : appdata_dir_(std::move(appdata_dir)), instance_(instance_key(appdata_dir_)) {}

int Application::run(const CommandLineOptions& options) {
    dirs_ = package_dirs_from_process(appdata_dir_);
    const Status symbols = register_symbol_font(resource_path(dirs_, kSymbolFontFile));
    if (!symbols) std::fprintf(stderr, "zorv_launcher: %s\n", symbols.error().c_str());
#ifndef _WIN32
    // Fontconfig's database may be filled from any thread; the Windows one
    // may not (the program crashes under Wine when it is).
    run_bg(prepare_window_fonts);
#endif
    // Decoded on a worker meanwhile, off Windows: the images are the
    // window's first need. On Windows they are decoded when the window needs
    // them, on this thread (the icon's image plugin loaded on a worker while
    // this thread loads others crashed the program under Wine).
#ifdef _WIN32
    constexpr auto kDecode = std::launch::deferred;
#else
    constexpr auto kDecode = std::launch::async;
#endif
    auto images = std::make_shared<std::future<Result<DecodedWindowImages>>>(
        std::async(kDecode, [dirs = dirs_] { return decode_window_images(dirs); }));
    if (std::optional<int> rc = claim_instance()) return *rc;
    wire_launch_requests(options);
    // The window is built and shown in the event loop's first round (as the
    // toolkit of the first launcher mapped its windows): building it, its
    // polish, layout and first paint then fill the 50 ms before the first
    // listing instead of coming before them.
    QElapsedTimer loop;
    loop.start();
    QTimer::singleShot(0, [this, images, loop, symbols] {
        make_services();
        if (!build_window(*images)) {
            QCoreApplication::exit(1);
            return;
        }
        wire_launches();
        report_start_problems();
        finish_unfinished_work();
        wire_rows_built();
        if (!symbols)
            window_->ui().log("[WARN] " + symbols.error() + ": some symbols may be drawn as boxes.\n");
        window_->show();
        trace_startup("window shown");
        watch_event_loop();
        window_->schedule_startup(static_cast<int>(loop.elapsed()));
        check_powershell_once();
    });
    return QCoreApplication::exec();
}

// One launcher per user session and application-data folder: a second start
// hands its arguments to the running one, which comes to the front.
std::optional<int> Application::claim_instance() {
    QStringList args = QCoreApplication::arguments();
    if (!args.isEmpty()) args.removeFirst();
    switch (instance_.claim(args)) {
        case SingleInstance::Claim::Forwarded:
            trace_startup("handed over to the running launcher");
            return 0;
        case SingleInstance::Claim::NoAnswer:
            std::fprintf(stderr, "zorv_launcher: another launcher is running but does not answer.\n");
            QMessageBox::warning(nullptr, kTitle,
                                 "The launcher is already running but does not answer.\n"
                                 "Close it (or end it in the Task Manager) and start it again.");
            return 1;
        case SingleInstance::Claim::Unguarded:
            std::fprintf(stderr, "zorv_launcher: no instance lock could be made; running without one.\n");
            unguarded_ = true;  // said in the log box once the window is there
            break;
        case SingleInstance::Claim::First: break;
    }
    QObject::connect(&instance_, &SingleInstance::arguments_received, [](const QStringList& a) {
        trace_startup(("a second start was handed over (" + std::to_string(a.size()) + " arguments)").c_str());
    });
    return std::nullopt;
}

void Application::make_services() {
    remove_stale_temp_files(path_from_utf8(appdata_dir_));  // left by a write that was cut short
    // The keyboard facility is made when the engine or a Dink import first
    // needs it, not at start-up (it opens connections of its own to X).
    engine_ = std::make_unique<InstantEngine>(first_use_keyboard());
    engine_->set_own_focus_check(own_window_focus_check());  // never into our own fields
    settings_ = load_install_settings(dirs_, &settings_note_);
    runner_ = std::shared_ptr<CommandRunner>(make_system_runner());
    // Alerts are posted by a worker of their own, in order, so that a slow
    // webhook holds up no tick of the guard.
    alerts_ = std::make_unique<AlertSender>();
    guards_ = std::make_unique<GuardSystem>(runner_, system_clock(), settings_.webhook_url,
                                            [alerts = alerts_.get()](const std::string& url, const std::string& body,
                                                                     double) { alerts->send(url, body); });
    guards_->guard.set_census_listener(running_clients_listener(
        [this]() -> AccountListView* { return window_ ? &window_->account_list() : nullptr; }));
    clipboard_ = make_app_clipboard();
    setups_ = std::make_unique<UnfinishedSetups>(appdata_dir_);
}

bool Application::build_window(std::future<Result<DecodedWindowImages>>& decoded) {
    const Result<DecodedWindowImages> images = decoded.get();
    if (!images) {
        std::fprintf(stderr, "zorv_launcher: %s\n", images.error().c_str());
        QMessageBox::critical(nullptr, kTitle,
                              QString("The launcher cannot start:\n%1").arg(QString::fromStdString(images.error())));
        return false;
    }
    window_ = new MainWindow(window_deps(), window_images(*images));
    window_->setAttribute(Qt::WA_DeleteOnClose);
    window_->ui().set_credentials(&credentials_);
    instance_.set_window(window_);
    return true;
}

MainWindowDeps Application::window_deps() {
    MainWindowDeps d;
    d.appdata_dir = appdata_dir_;
    d.dirs = dirs_;
    d.settings = settings_;
    d.runner = runner_;
    d.row_actions = [this](UiPort&) { return rows(); };
    d.remove_user = [this] { remove_accounts(); };
    d.create_user = [this] { create_account(); };
    d.bootstrap_runelite_guards = [g = guards_.get()] { g->guard.bootstrap_runelite_guards(); };
    // The window closes either way; the reason goes where the start-up's own
    // failures go, since the log box goes with the window.
    d.spawn_detached_cleanup = [r = runner_, dirs = dirs_] {
        const Status started = spawn_detached_cleanup(*r, dirs, 300, 300);
        if (!started) std::fprintf(stderr, "zorv_launcher: %s\n", started.error().c_str());
        return started.ok();
    };
    d.close_question = [this] { return close_during_setup_question(setups_->running()); };
    d.show_menu = [this](QWidget* root) { open_menu_window(root, menu_hooks(root, appdata_dir_, *engine_)); };
    d.open_url = [](const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); };
    return d;
}

void Application::wire_launches() {
    worker_ui_ = std::make_unique<QtUiPort>(window_);
    worker_ui_->set_log_box(window_->log_box());
    worker_ui_->set_credentials(&credentials_);
    wire_launch_context(launch_, runner_, worker_ui_.get(), &credentials_);
    // A worker's escaped failure is written to the log box from here on.
    set_worker_failure_log([port = worker_ui_.get()](const std::string& line) { port->log(line); });
    launch_.guard = guard_hooks(*guards_);
    guards_->locks.set_damaged_listener([ui = worker_ui_.get()](const std::string& line) { ui->log(line); });
}

// --launch NAME: once, when the first listing has built the rows, as a click
// on NAME's row (after the rows are on screen). A later start's --launch NAME
// runs here too, as a click on NAME's row of the list on screen (its window
// has already been raised); before the first listing has built the rows,
// and while the window is still being built (this is wired before the event
// loop runs), it waits for them like the first start's.
void Application::wire_launch_requests(const CommandLineOptions& options) {
    const PendingLaunch::Run run = [this](const std::string& name) { launch_named(name); };
    if (options.launch) pending_.request(*options.launch, run);
    QObject::connect(&instance_, &SingleInstance::arguments_received, &instance_, [this, run](const QStringList& a) {
        std::vector<std::string> later;
        for (const QString& s : a) later.push_back(s.toStdString());
        const CommandLineOptions o = parse_command_line(later);
        if (o.error.empty() && o.launch) pending_.request(*o.launch, run);
    });
}

void Application::launch_named(const std::string& name) {
    if (!window_) return;
    // Never over a dialog that waits for the user: the launch waits until it
    // has closed. Over one whose commands run (Create, Remove, Rename at
    // work) its prompt comes up at once.
    when_no_dialog_waits_for_input(window_, [this, name] {
        trace_startup(("looking up the account '" + name + "'").c_str());
        if (window_) launch_by_name(launch_, window_->account_list().groups(), name);
    });
}

void Application::wire_rows_built() {
    window_->account_list().set_on_rows_built([] { trace_startup("rows built"); });
    // A --launch and the unfinished set-ups wait for the live listing.
    window_->account_list().set_on_live_rows_built([this] {
        trace_startup("live rows built");
        if (!setups_resumed_) {
            setups_resumed_ = true;
            QTimer::singleShot(0, window_, [this] { resume_setups(); });
        }
        pending_.rows_built([this](const std::string& name) { launch_named(name); });
    });
}

RowActions Application::rows() {
    RowHandlers h;
    h.open_screenshots = [this](const std::string& u) { open_screenshots(u); };
    h.dink_imports = [this](const std::string& u) { dink_imports(u); };
    h.rename = [this](const std::string& u) { rename_account(u); };
    RowActions a = row_actions(launch_, std::move(h));
    a.create_shortcut = [this](const std::string& u) {
        if (window_) create_shortcut_for_row(window_->ui(), u, running_exe_path());
    };
    return a;
}

void Application::reload_list() {
    if (window_) window_->account_list().load_users();
}

void Application::create_account() {
    if (!window_ || powershell_refuses()) return;
    StartSetup start_setup = [this](const std::string& name, const std::string& password) {
        return start_recorded_setup(setup_deps(), name, password);
    };
    create_user(window_, create_dialog_deps(runner_, window_->ui(), appdata_dir_, *setups_, std::move(start_setup),
                                            [this] { reload_list(); }));
}

// The set-up workers report through the workers' port: they may outlive the
// window by a moment, when a close was confirmed while they ran.
SetupDeps Application::setup_deps() {
    return SetupDeps{provision_env(*runner_, *worker_ui_, dirs_), setups_.get(),
                     [](std::function<void()> job) { return run_bg(std::move(job)); }};
}

void Application::resume_setups() {
    if (!window_) return;
    std::vector<std::string> listed;
    const AccountGroups& groups = window_->account_list().groups();
    for (const auto* entries : {&groups.jagex, &groups.runelite})
        for (const UserEntry& e : *entries) listed.push_back(e.Username);
    resume_unfinished_setups(setup_deps(), listed);
}

// What the start found wrong before the window was there, in its log box.
void Application::report_start_problems() {
    if (unguarded_)
        window_->ui().log("[WARN] No instance lock could be made: a second launcher started now would run beside "
                          "this one instead of handing over to it.\n");
    if (!settings_note_.empty()) window_->ui().log(settings_note_);
    if (std::optional<std::string> line = setups_->set_aside_damaged()) window_->ui().log(*line);
}

// What a close or a kill cut short: a creation under way is undone and a
// rename finished, on a worker (their commands take a while), and the list
// shows the outcome.
void Application::finish_unfinished_work() {
    const std::vector<UnfinishedEntry> entries = setups_->entries();
    if (std::none_of(entries.begin(), entries.end(),
                     [](const UnfinishedEntry& e) { return e.kind != UnfinishedKind::Setup; }))
        return;
    run_bg([this] {
        const AccountTypeStore store(appdata_dir_);
        undo_unfinished_creations(*runner_, *worker_ui_, store, *setups_);
        finish_unfinished_renames(*runner_, *worker_ui_, store, *setups_);
        worker_ui_->post([this] { reload_list(); });
    });
}

void Application::check_powershell_once() {
    run_bg([this] {
        PowerShellReport report = check_powershell(*runner_);
        const std::optional<std::string> line = self_check_log_line(report);
        trace_startup(line ? "PowerShell self-check: cannot serve" : "PowerShell self-check: ready");
        if (line) worker_ui_->log(*line);
        powershell_.set(std::move(report));
    });
}

bool Application::powershell_refuses() {
    std::optional<std::string> why = powershell_.refusal();
    if (why && window_) window_->ui().show_error("Error", *why);
    return why.has_value();
}

// The dialog opens at once with the latest listing's candidates, when its
// administrators are known; a fresh listing follows on a worker.
void Application::remove_accounts() {
    if (powershell_refuses() || !window_) return;
    RemovalConfirmations confirm;
    confirm.removed = [this](const std::string& name) {
        if (window_) drop_account_shortcut(window_->ui(), name);
    };
    std::vector<std::string> latest;
    if (const auto& l = window_->account_list().latest_listing(); l && l->admins_known) {
        std::vector<std::string> users;
        for (const UserEntry& u : l->users) users.push_back(u.Username);
        latest = removal_candidates(std::move(users), l->admins);
    }
    trace_startup("remove dialog asked");
    remove_user_from_latest(window_, *runner_, window_->ui(), latest, [this] { reload_list(); }, std::move(confirm));
    trace_startup("remove dialog shown");
}

// Once the rename's dialog has closed, its account's shortcut may follow it.
void Application::rename_account(const std::string& user) {
    if (powershell_refuses() || !window_) return;
    RenameHooks hooks = guard_rename_hooks(guards_->guard);
    hooks.record = setups_.get();
    auto renamed_to = std::make_shared<std::string>();
    hooks.renamed = [guard = hooks.renamed, renamed_to](const std::string& from, const std::string& to) {
        if (guard) guard(from, to);
        *renamed_to = to;
    };
    rename_user_inline(window_, *runner_, window_->ui(), AccountTypeStore(appdata_dir_), user,
                       [this, user, renamed_to] {
                           reload_list();
                           if (window_ && !renamed_to->empty())
                               offer_shortcut_update(window_->ui(), user, *renamed_to, running_exe_path());
                       },
                       std::move(hooks));
}

// Runs on a background worker; everything it reads here is set before the
// window exists and never changes.
void Application::dink_imports(const std::string& user) {
    dink_imports_for_user(user, dink_import_deps(*worker_ui_, *runner_, clipboard_.get(), guards_->census,
                                                 guards_->locks, dirs_));
}

void Application::open_screenshots(const std::string& user) {
    if (window_) open_runelite_screenshots_folder(user, screenshots_deps(window_->ui(), runner_));
}

}  // namespace zorv
