#include "app/feature_deps.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "core/background.h"
#include "guard/guard_loop.h"
#include "launch/jagex_handover.h"
#include "launch/profile_lockdown.h"
#include "platform/keyboard.h"
#include "platform/window_focus.h"
#include "ui/ui_port_qt.h"
#include "widgets/fady_tooltip_widget.h"

namespace zorv {

namespace {

void sleep_seconds(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

}  // namespace

std::function<AdminSet()> early_admin_listing(std::shared_ptr<CommandRunner> runner) {
    struct Early {
        std::mutex mu;
        std::condition_variable done;
        std::optional<AdminSet> admins;
        std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    };
    auto early = std::make_shared<Early>();
    const bool started = run_bg([runner, early] {
        AdminSet a = get_admin_users(*runner);
        std::lock_guard<std::mutex> lk(early->mu);
        early->admins = std::move(a);
        early->done.notify_all();
    });
    return [runner, early, started] {
        // A listing begun long ago (a dialog left open) is asked anew.
        if (!started || std::chrono::steady_clock::now() - early->started > kEarlyAdminListingFor)
            return get_admin_users(*runner);
        std::unique_lock<std::mutex> lk(early->mu);
        early->done.wait(lk, [&] { return early->admins.has_value(); });
        return *early->admins;
    };
}

// Each hook holds g by reference, so the guard system must outlive every copy of the returned
// hooks.
GuardHooks guard_hooks(GuardSystem& g) {
    GuardHooks h;
    h.runelite_running_for_user = [&g](const std::string& u) { return g.census.runelite_running_for_user(u); };
    h.is_sticky_locked = [&g](const std::string& u) { return g.locks.is_sticky_locked(u); };
    h.write_sticky_lock = [&g](const std::string& u, Pid pid) { g.locks.write_sticky_lock(u, pid); };
    h.arm_grace_for = [&g](const std::string& u, double s) { g.grace.arm_grace_for(u, s); };
    h.start_runelite_guard = [&g](const std::string& u) { g.guard.start_runelite_guard(u); };
    return h;
}

void wire_launch_context(LaunchContext& ctx, std::shared_ptr<CommandRunner> runner, UiPort* ui,
                         LastCredentials* credentials) {
    ctx.runner = runner;
    ctx.ui = ui;
    ctx.credentials = credentials;
    ctx.run_bg = [ui](std::function<void()> job) {
        return run_bg_reporting([ui](const std::string& line) { ui->log(line); }, std::move(job));
    };
    ctx.side_by_side = [](std::vector<std::function<void()>> jobs) { run_side_by_side(std::move(jobs)); };
    ctx.sleep = sleep_seconds;
    ctx.hide_profile_folder = [runner](const std::string& u) { hide_profile_folder(*runner, u); };
    ctx.user_home_dir = [runner](const std::string& u) { return user_home_dir(*runner, u); };
}

ProvisionEnv provision_env(CommandRunner& runner, UiPort& ui, const PackageDirs& dirs) {
    return ProvisionEnv{runner, ui, dirs, AUTO_HIDE_PROFILE_FOLDER, {}, {}};
}

CreateDialogDeps create_dialog_deps(std::shared_ptr<CommandRunner> runner, UiPort& ui, const std::string& appdata_dir,
                                    UnfinishedSetups& record, StartSetup start_setup,
                                    std::function<void()> load_users) {
    CreateDialogDeps d;
    d.record = &record;
    d.runner = runner;
    d.ui = &ui;
    d.store = AccountTypeStore(appdata_dir);
    d.admins = early_admin_listing(runner);
    d.start_provisioning = std::move(start_setup);
    d.load_users = std::move(load_users);
    return d;
}

DinkImportDeps dink_import_deps(UiPort& ui, CommandRunner& runner, ClipboardAccess* clipboard, ProcessCensus& census,
                                StickyLocks& locks, const PackageDirs& dirs) {
    DinkImportDeps d;
    d.ui = &ui;
    d.runner = &runner;
    d.clipboard = clipboard;
    d.focus = &system_window_focus();
    d.keyboard = &system_keyboard();
    // dirs is copied into the closure, so the lookup does not depend on the caller's object,
    // unlike the census and locks captured by reference below.
    d.find_packaged_file = [dirs](const std::string& fname) { return find_packaged_file(dirs, fname); };
    d.list_runelite_pids = [&census](const std::string& name) { return census.list_runelite_pids_for_user(name); };
    d.read_sticky_pid = [&locks](const std::string& name) { return locks.read_sticky_pid(name); };
    d.sleep = sleep_seconds;
    return d;
}

ScreenshotsDeps screenshots_deps(UiPort& ui, std::shared_ptr<CommandRunner> runner) {
    ScreenshotsDeps d;
    d.ui = &ui;
    // This plain pointer stays valid while the closure below exists, because that closure shares
    // ownership of the runner.
    d.runner = runner.get();
    d.user_home_dir = [runner](const std::string& name) { return user_home_dir(*runner, name); };
    return d;
}

RowActions row_actions(LaunchContext& launch, RowHandlers handlers) {
    RowActions a;
    a.jagex_click = [&launch](const std::string& u) { jagex_row_click(launch, u); };
    a.runelite_click = [&launch](const std::string& u) { open_runelite(launch, u); };
    a.open_screenshots = std::move(handlers.open_screenshots);
    a.dink_imports = std::move(handlers.dink_imports);
    a.rename = std::move(handlers.rename);
    // Without an owner given, a tooltip belongs to the window its widget is in.
    a.attach_tooltip = [](QWidget* w, std::function<QString(const QPoint&)> at) { attach_fady_tooltip(w, std::move(at)); };
    return a;
}

RenameHooks guard_rename_hooks(RuneliteGuard& guard) {
    RenameHooks h;
    // The names are ignored here because this call only announces the rename; the guard learns
    // both names from renamed once it has succeeded.
    h.starting = [&guard](const std::string&, const std::string&) { guard.rename_starting(); };
    h.renamed = [&guard](const std::string& from, const std::string& to) { guard.rename_account(from, to); };
    h.not_renamed = [&guard] { guard.rename_abandoned(); };
    return h;
}

// Ticks never overlap, so the last census sent needs no lock.
std::function<void(const RuneliteCensus&)> running_clients_listener(std::function<AccountListView*()> list) {
    using Running = AccountListView::RunningClients;
    // last sits behind a shared pointer so that copies of the returned function compare against
    // the same census. It starts empty, so a first census without clients posts nothing; after
    // that, A, A, then A and B posts two updates.
    return [list = std::move(list), last = std::make_shared<Running>()](const RuneliteCensus& c) {
        Running running(c.owners.begin(), c.owners.end());
        if (running == *last) return;
        *last = running;
        // list is copied, not moved, because the listener needs it again for the next census. It
        // is called inside the posted job, so the view is looked up on the UI thread at the moment
        // of use and may be null by then. The job is mutable so that running can be moved into the
        // view.
        post_to_ui_thread([list, running = std::move(running)]() mutable {
            if (AccountListView* view = list()) view->set_running_clients(std::move(running));
        });
    };
}

}  // namespace zorv
