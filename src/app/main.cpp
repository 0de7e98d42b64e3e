// The launcher's entry point: process-wide state, the main window, the event
// loop. The process ends when the main window is destroyed; background
// workers are never waited for.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "accounts/remove_accounts_dialog.h"
#include "accounts/rename_account_dialog.h"
#include "accounts/create_account_dialog.h"
#include "addons/instant_engine.h"
#include "addons/menu_window.h"
#include "launch/dink_import.h"
#include "launch/jagex_handover.h"
#include "app/launch_setup.h"
#include "launch/provisioning.h"
#include "guard/exit_cleanup.h"
#include "guard/guard_loop.h"
#include "platform/clock.h"
#include "platform/command_runner.h"
#include "platform/http_post.h"
#include "platform/window_focus.h"
#include "core/app_paths.h"
#include "ui/clipboard_qt.h"
#include "app/command_line.h"
#include "core/credentials.h"
#include "app/main_window.h"
#include "app/single_instance_qt.h"
#include "ui/theme_qt.h"
#include "widgets/fady_tooltip_widget.h"

using namespace zorv;

namespace {

bool has_display() {
#ifdef _WIN32
    return true;
#else
    auto set = [](const char* n) { const char* v = std::getenv(n); return v && *v; };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
#endif
}

const auto kProcessStart = std::chrono::steady_clock::now();

// With ZORV_TRACE_STARTUP set, start-up milestones go to standard error (for
// the start-up measurement script).
void trace(const char* what) {
    if (!std::getenv("ZORV_TRACE_STARTUP")) return;
    auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - kProcessStart).count();
    std::string rss;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) rss = line.substr(6);
    std::fprintf(stderr, "startup: %s at %.1f ms, rss%s\n", what, ms, rss.c_str());
}

// The one main window and what its account dialogs use; set in main() once
// the window is built (no dialog can open before that).
struct AccountDialogs {
    QPointer<MainWindow> window;
    std::shared_ptr<CommandRunner> runner;
    std::shared_ptr<ClipboardAccess> clipboard;
    GuardSystem* guards = nullptr;
    UiPort* worker_ui = nullptr;  // lives as long as the process (see main)
    std::string appdata_dir;
    PackageDirs dirs;

    void reload() const {
        if (window) window->account_list().load_users();
    }
    void remove() const {
        if (window) remove_user(window, *runner, window->ui(), [this] { reload(); });
    }
    void rename(const std::string& u) const {
        if (window) rename_user_inline(window, *runner, window->ui(), AccountTypeStore(appdata_dir), u, [this] { reload(); });
    }
    void create() const {
        if (!window) return;
        CreateDialogDeps d;
        d.runner = runner;
        d.ui = &window->ui();
        d.store = AccountTypeStore(appdata_dir);
        d.admins = [r = runner] { return get_admin_users(*r); };
        d.start_provisioning = [r = runner, ui = &window->ui(), dirs = dirs](const std::string& name,
                                                                            const std::string& password) {
            return start_post_create_user_setup(ProvisionEnv{*r, *ui, dirs, AUTO_HIDE_PROFILE_FOLDER, {}, {}}, name,
                                                password);
        };
        d.load_users = [this] { reload(); };
        create_user(window, std::move(d));
    }
    // Runs on a background worker; everything it reads here is set before
    // the window exists and never changes.
    void dink_imports(UiPort& ui, const std::string& u) const {
        if (!guards) return;
        DinkImportDeps d;
        d.ui = worker_ui ? worker_ui : &ui;
        d.runner = runner.get();
        d.clipboard = clipboard.get();
        d.focus = &system_window_focus();
        d.find_packaged_file = [dirs = dirs](const std::string& fname) { return find_packaged_file(dirs, fname); };
        d.list_runelite_pids = [g = guards](const std::string& name) {
            std::vector<std::uint32_t> pids;
            for (Pid p : g->census.list_runelite_pids_for_user(name))
                if (p > 0 && p <= static_cast<Pid>(UINT32_MAX)) pids.push_back(static_cast<std::uint32_t>(p));
            return pids;
        };
        d.read_sticky_pid = [g = guards](const std::string& name) -> std::uint32_t {
            const Pid p = g->locks.read_sticky_pid(name);
            return p > 0 && p <= static_cast<Pid>(UINT32_MAX) ? static_cast<std::uint32_t>(p) : 0;
        };
        d.sleep = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
        dink_imports_for_user(u, d);
    }
    void open_screenshots(const std::string& u) const {
        if (!window) return;
        ScreenshotsDeps d;
        d.ui = &window->ui();
        d.runner = runner.get();
        d.user_home_dir = [r = runner](const std::string& name) { return user_home_dir(*r, name); };
        open_runelite_screenshots_folder(u, d);
    }
};
AccountDialogs& account_dialogs() {
    static AccountDialogs d;
    return d;
}

RowActions row_actions(UiPort& ui) {
    RowActions a;
    a.jagex_click = [](const std::string& u) { jagex_row_click(LAUNCH_CONTEXT(), u); };
    a.runelite_click = [](const std::string& u) { open_runelite(LAUNCH_CONTEXT(), u); };
    a.open_screenshots = [](const std::string& u) { account_dialogs().open_screenshots(u); };
    a.dink_imports = [&ui](const std::string& u) { account_dialogs().dink_imports(ui, u); };
    a.rename = [](const std::string& u) { account_dialogs().rename(u); };
    // Without an owner given, a tooltip belongs to the window its widget is in.
    a.attach_tooltip = [](QWidget* w, const QString& text) { attach_fady_tooltip(w, text); };
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLineOptions options = parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
    if (!options.error.empty()) {
        std::fprintf(stderr, "zorv_launcher: %s\n\n%s", options.error.c_str(), command_line_help().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(command_line_help().c_str(), stdout);
        return 0;
    }
    if (!has_display()) {
        std::fprintf(stderr, "zorv_launcher: no display found (DISPLAY and WAYLAND_DISPLAY are unset); "
                             "it is a desktop program and needs a graphical session.\n");
        return 2;
    }
    QApplication app(argc, argv);
    register_font_substitutes();

    MainWindowDeps deps;
    deps.appdata_dir = appdata_dir_from_env();

    // One launcher per user session and application-data folder: a second
    // start hands its arguments to the running one, which comes to the front.
    SingleInstance instance(instance_key(deps.appdata_dir));
    QStringList args = QCoreApplication::arguments();
    if (!args.isEmpty()) args.removeFirst();
    switch (instance.claim(args)) {
        case SingleInstance::Claim::Forwarded:
            trace("handed over to the running launcher");
            return 0;
        case SingleInstance::Claim::NoAnswer:
            std::fprintf(stderr, "zorv_launcher: another launcher is running but does not answer.\n");
            QMessageBox::warning(nullptr, "Zorv Services - Jagex Launcher",
                                 "The launcher is already running but does not answer.\n"
                                 "Close it (or end it in the Task Manager) and start it again.");
            return 1;
        case SingleInstance::Claim::Unguarded:
            std::fprintf(stderr, "zorv_launcher: no instance lock could be made; running without one.\n");
            break;
        case SingleInstance::Claim::First: break;
    }
    QObject::connect(&instance, &SingleInstance::arguments_received, [](const QStringList& a) {
        trace(("a second start was handed over (" + std::to_string(a.size()) + " arguments)").c_str());
    });

    ENGINE();  // the one expansion engine, created switched off

    deps.dirs = package_dirs_from_process(deps.appdata_dir);
    deps.settings = load_install_settings(deps.dirs);
    deps.runner = std::shared_ptr<CommandRunner>(make_system_runner());
    deps.row_actions = row_actions;
    deps.remove_user = [] { account_dialogs().remove(); };
    deps.create_user = [] { account_dialogs().create(); };
    // The guard lives until the process ends; its threads are never waited for.
    auto* guards = new GuardSystem(deps.runner, system_clock(), deps.settings.webhook_url,
                                   [](const std::string& url, const std::string& body, double timeout_s) {
                                       post_json(url, body, timeout_s);
                                   });
    deps.bootstrap_runelite_guards = [guards] { guards->guard.bootstrap_runelite_guards(); };
    deps.spawn_detached_cleanup = [runner = deps.runner] { return spawn_detached_cleanup(*runner, 300, 300); };
    deps.show_menu = [appdata = deps.appdata_dir](QWidget* root) { show_coming_soon(root, appdata); };
    deps.open_url = [](const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); };

    WindowImages images;
    try {
        images = load_window_images(deps.dirs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zorv_launcher: %s\n", e.what());
        QMessageBox::critical(nullptr, "Zorv Services - Jagex Launcher",
                              QString("The launcher cannot start:\n%1").arg(QString::fromStdString(e.what())));
        return 1;
    }

    account_dialogs().runner = deps.runner;
    account_dialogs().clipboard = make_app_clipboard();
    account_dialogs().guards = guards;
    account_dialogs().appdata_dir = deps.appdata_dir;
    account_dialogs().dirs = deps.dirs;
    auto* root = new MainWindow(std::move(deps), images);
    account_dialogs().window = root;
    root->setAttribute(Qt::WA_DeleteOnClose);
    instance.set_window(root);
    // The launch workers may outlive the window by a moment at exit: they get
    // a port of their own that lives as long as the process and lets go of
    // the window and its log box when they are gone.
    auto* launch_ui = new QtUiPort(root);
    launch_ui->set_log_box(root->log_box());
    wire_launch_context(LAUNCH_CONTEXT(), account_dialogs().runner, launch_ui, &LAST_CREDENTIALS());
    account_dialogs().worker_ui = launch_ui;  // the Dink import's worker too
    LAUNCH_CONTEXT().guard = guard_hooks(*guards);
    // --launch NAME: once, when the first listing has built the rows, as a
    // click on NAME's row (after the rows are on screen).
    static PendingLaunch pending;
    const PendingLaunch::Run run_launch = [root](const std::string& name) {
        QTimer::singleShot(0, root, [root, name] { launch_by_name(LAUNCH_CONTEXT(), root->account_list().groups(), name); });
    };
    if (options.launch) pending.request(*options.launch, run_launch);
    root->account_list().set_on_rows_built([run_launch] {
        trace("rows built");
        pending.rows_built(run_launch);
    });
    // A later start's --launch NAME runs here, as a click on NAME's row of the
    // list on screen (its window has already been raised); before the first
    // listing has built the rows it waits for them like the first start's.
    QObject::connect(&instance, &SingleInstance::arguments_received, root, [run_launch](const QStringList& a) {
        std::vector<std::string> later;
        for (const QString& s : a) later.push_back(s.toStdString());
        const CommandLineOptions o = parse_command_line(later);
        if (o.error.empty() && o.launch) pending.request(*o.launch, run_launch);
    });
    root->show();
    QTimer::singleShot(0, [] { trace("window shown"); });
    root->schedule_startup();
    int rc = app.exec();
    std::fflush(nullptr);
    std::_Exit(rc);
}
