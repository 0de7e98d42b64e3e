#include "launch/jagex_handover.h"

#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "launch/profile_lockdown.h"
#include "platform/utf8_path.h"
#include "platform/win_paths.h"
#include "core/ps_command.h"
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

// A tasklist listing has more than one row: the header and a process. Its
// cells never hold line breaks, so every non-blank line is one row.
size_t csv_rows(const std::string& out) {
    size_t rows = 0;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.find_first_not_of(" \t\r") != std::string::npos) ++rows;
    return rows;
}

}  // namespace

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
    try {
        Command c;
        c.program = system_tool_path("tasklist.exe");
        c.args = {"/FI", "IMAGENAME eq JagexLauncher.exe", "/FO", "CSV"};
        CommandResult r = runner.run(c);
        if (!r.started || r.timed_out) return false;
        return csv_rows(r.out) > 1;
    } catch (...) {
        return false;
    }
}

void kill_jagex_fast(CommandRunner& runner) {
    try {
        Command c;
        c.program = system_tool_path("taskkill.exe");
        c.args = {"/IM", "JagexLauncher.exe", "/F"};
        c.capture = false;
        c.show_window = kSwHide;
        CommandResult r = runner.run(c);
        if (r.started && !r.timed_out && r.exit_code == 0) return;
        runner.shell_execute("runas", system_tool_path("taskkill.exe"), "/IM JagexLauncher.exe /F", kSwHide);
    } catch (...) {
    }
}

void delayed_guard(LaunchContext& ctx, const std::string& u) {
    try {
        if (ctx.guard.start_runelite_guard) ctx.guard.start_runelite_guard(u);
    } catch (...) {
    }
    if (AUTO_HIDE_PROFILE_FOLDER && ctx.hide_profile_folder) {
        try {
            ctx.hide_profile_folder(u);
        } catch (...) {
        }
    }
}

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
    try {
        CommandRunner& runner = *ctx.runner;
        if (!launcher_running_current_session(runner)) {
            port.log("[INFO] No Jagex Launcher in admin session \xE2\x86\x92 opening one...\n");
            try {
                Command admin;
                admin.program = kJagexLauncherPath;
                admin.capture = false;
                admin.no_window = false;  // a desktop program, shown normally
                admin.show_window = kSwShowNormal;
                runner.start_detached(admin, nullptr);
            } catch (...) {
            }
            if (ctx.sleep) ctx.sleep(kAdminLauncherWaitS);
        }
        port.log("[INFO] Closing current Jagex Launcher...\n");
        kill_jagex_fast(runner);
        port.log("[INFO] open " + user + "...\n");
        // The command gets the password on its standard input, so it runs on a
        // worker that delivers it; the hand-over does not wait for it.
        auto runner_ref = ctx.runner;
        UiPort* ui = ctx.ui;
        Command launch = jagex_launch_command(user, *pwd);
        bool started = ctx.run_bg([runner_ref, ui, user, launch] {
            CommandResult r = runner_ref->run(launch);
            if (!r.started) ui->log("[ERROR] Failed to open " + user + ": " + r.failure_text() + "\n");
        });
        if (!started) throw std::runtime_error("no worker thread could be started for the launch command");
        if (ctx.guard.arm_grace_for) ctx.guard.arm_grace_for(user, kJagexGraceS);
        port.post_after(kDelayedGuardMs, [&ctx, user] { delayed_guard(ctx, user); });
        port.log("[SUCCESS] Jagex Launcher started.\n");
    } catch (const std::exception& e) {
        port.log("[ERROR] Failed to open " + user + ": " + e.what() + "\n");
    }
    return true;
}

void schedule_password_check(LaunchContext& ctx, const std::string& user) {
    if (!ctx.credentials) return;
    std::optional<LastCredentials::Value> last = ctx.credentials->get();
    if (!last || last->user != user) return;
    std::string password = last->password;
    ctx.run_bg([&ctx, user, password] { pw_check_worker(ctx, user, password); });
}

void pw_check_worker(LaunchContext& ctx, const std::string& user, const std::string& password) {
    if (password.empty()) return;
    CommandResult r = ctx.runner->run(password_check_command(user, password));
    if (password_check_refused(r)) {
        UiPort* port = ctx.ui;
        port->post([port] { port->log("[ERROR] Password is wrong.\n"); });
    }
}

void jagex_row_click(LaunchContext& ctx, const std::string& user) {
    if (switch_user(ctx, user)) schedule_password_check(ctx, user);
}

}  // namespace zorv
