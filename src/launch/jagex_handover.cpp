#include "launch/jagex_handover.h"

#include <filesystem>

#include "launch/profile_lockdown.h"
#include "platform/utf8_path.h"
#include "platform/win_paths.h"
#include "core/csv_reader.h"
#include "core/ps_command.h"
#include "core/result.h"
#include "core/system_tools.h"

namespace zorv {

namespace {

constexpr double kJagexGraceS = 5;
constexpr int kDelayedGuardMs = 2500;
constexpr double kAdminLauncherWaitS = 3.5;

bool launcher_installed() {
    std::error_code ec;
    return std::filesystem::is_regular_file(path_from_utf8(host_path(kJagexLauncherPath)), ec);
}

// A tasklist listing has more than one row: the header and a process. A
// row of blanks only is no row.
bool lists_a_process(const std::string& csv) {
    CsvReader reader(csv);
    std::vector<std::string> cells;
    size_t rows = 0;
    while (rows < 2 && reader.next_row(cells)) {
        for (const std::string& c : cells)
            if (c.find_first_not_of(" \t\r") != std::string::npos) {
                ++rows;
                break;
            }
    }
    return rows > 1;
}

}  // namespace

// The password reaches the script through standard input as $pw and is no part of the script text.
// The user name and path are embedded through ps_literal. With SilentlyContinue a refused logon
// shows no error here; the separate password check is what reports it.
std::string jagex_launch_script(const std::string& user, const std::string& launcher_path) {
    // The launcher's own folder is the working folder: every user may open it.
    return ps_read_stdin_secret("pw") + "$ErrorActionPreference = 'SilentlyContinue'; " +
           "$sec = ConvertTo-SecureString -String $pw -AsPlainText -Force; "
           "$cred = New-Object System.Management.Automation.PSCredential(" +
           ps_literal(user) + ", $sec); $exe = " + ps_literal(launcher_path) +
           "; Start-Process -FilePath $exe -WorkingDirectory (Split-Path -Parent $exe) -Credential $cred | Out-Null";
}

Command jagex_launch_command(const std::string& user, const std::string& password) {
    Command c = ps_hidden_bypass_command(jagex_launch_script(user, kJagexLauncherPath));
    c.stdin_data = ps_secret_stdin(password);
    c.capture = false;
    c.show_window = kSwHide;
    return c;
}

bool launcher_running_current_session(CommandRunner& runner) {
    CommandResult r = runner.run(system_tool_command("tasklist.exe", {"/FI", "IMAGENAME eq JagexLauncher.exe", "/FO", "CSV"}));
    if (!r.started || r.timed_out) return false;
    return lists_a_process(r.out);
}

void kill_jagex_fast(CommandRunner& runner) {
    Command c = system_tool_command("taskkill.exe", {"/IM", "JagexLauncher.exe", "/F"});
    c.capture = false;
    c.show_window = kSwHide;
    CommandResult r = runner.run(c);
    if (r.started && !r.timed_out && r.exit_code == 0) return;
    runner.shell_execute("runas", c.program, "/IM JagexLauncher.exe /F", kSwHide);
}

void delayed_guard(LaunchContext& ctx, const std::string& u) {
    if (ctx.guard.start_runelite_guard) ctx.guard.start_runelite_guard(u);
    if (AUTO_HIDE_PROFILE_FOLDER && ctx.hide_profile_folder) ctx.hide_profile_folder(u);
}

namespace {

// The command gets the password on its standard input, so it runs on a
// worker that delivers it; the hand-over does not wait for it.
Status start_jagex_launch(LaunchContext& ctx, const std::string& user, const std::string& password) {
    auto runner = ctx.runner;
    UiPort* ui = ctx.ui;
    Command launch = jagex_launch_command(user, password);
    const bool started = ctx.run_bg([runner, ui, user, launch] {
        CommandResult r = runner->run(launch);
        if (!r.started) ui->log("[ERROR] Failed to open " + user + ": " + r.failure_text() + "\n");
    });
    if (!started) return fail("no worker thread could be started for the launch command");
    return {};
}

}  // namespace

bool switch_user(LaunchContext& ctx, const std::string& user) {
    UiPort& port = *ctx.ui;
    if (!launcher_installed()) {
        port.native_box(NativeBox::Error, "Launcher Not Found", std::string("Launcher not found at: ") + kJagexLauncherPath);
        return false;
    }
    std::optional<std::string> pwd = port.ask_password(user);
    if (!pwd || pwd->empty()) {
        port.log("[CANCELLED] No password entered. Operation aborted.\n");
        return false;
    }
    CommandRunner& runner = *ctx.runner;
    if (!launcher_running_current_session(runner)) {
        port.log("[INFO] No Jagex Launcher in admin session \xE2\x86\x92 opening one...\n");
        Command admin;
        admin.program = kJagexLauncherPath;
        admin.capture = false;
        admin.no_window = false;  // a desktop program, shown normally
        admin.show_window = kSwShowNormal;
        runner.start_detached(admin, nullptr);  // the hand-over goes on without it
        if (ctx.sleep) ctx.sleep(kAdminLauncherWaitS);
    }
    port.log("[INFO] Closing current Jagex Launcher...\n");
    kill_jagex_fast(runner);
    port.log("[INFO] open " + user + "...\n");
    if (Status s = start_jagex_launch(ctx, user, *pwd); !s) {
        port.log("[ERROR] Failed to open " + user + ": " + s.error() + "\n");
        return true;
    }
    if (ctx.guard.arm_grace_for) ctx.guard.arm_grace_for(user, kJagexGraceS);
    port.post_after(kDelayedGuardMs, [&ctx, user] { delayed_guard(ctx, user); });
    port.log("[SUCCESS] Jagex Launcher started.\n");
    return true;
}

void schedule_password_check(LaunchContext& ctx, const std::string& user) {
    if (!ctx.credentials) return;
    std::optional<LastCredentials::Value> last = ctx.credentials->get();
    // The stored credentials may belong to another account's dialog; an exact name match keeps
    // that password from being tried for this user.
    if (!last || last->user != user) return;
    std::string password = last->password;
    ctx.run_bg([&ctx, user, password] { pw_check_worker(ctx, user, password); });
}

void pw_check_worker(LaunchContext& ctx, const std::string& user, const std::string& password) {
    if (password.empty()) return;
    CommandResult r = ctx.runner->run(password_check_command(user, password));
    if (password_check_refused(r)) {
        UiPort* port = ctx.ui;
        // This runs on a worker, so the log line is posted to the UI thread. Results that are not
        // a refusal are not logged.
        port->post([port] { port->log("[ERROR] Password is wrong.\n"); });
    }
}

void jagex_row_click(LaunchContext& ctx, const std::string& user) {
    if (switch_user(ctx, user)) schedule_password_check(ctx, user);
}

}  // namespace zorv
