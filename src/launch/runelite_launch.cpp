#include "launch/runelite_launch.h"

#include <charconv>
#include <map>
#include <sstream>

#include "launch/profile_lockdown.h"
#include "platform/text.h"
#include "core/ps_command.h"
#include "core/system_tools.h"

namespace zorv {

namespace {

constexpr double kLaunchTimeoutS = 180;
constexpr double kRuneLiteGraceS = 10;

// The credential of user from the password the prologue read into $pw.
std::string credential_lines(const std::string& user) {
    return "$sec = ConvertTo-SecureString -String $pw -AsPlainText -Force; "
           "$cred = New-Object System.Management.Automation.PSCredential(" +
           ps_literal(user) + ", $sec); ";
}

// A hook that is not set answers false, so a missing guard does not block a launch.
bool call(const std::function<bool(const std::string&)>& f, const std::string& u) { return f && f(u); }

// The errors Windows gives when it refuses to start a process as a user
// that the log box names in its own words; 1326 is the wrong password.
constexpr int kWrongPassword = 1326;
const std::map<int, std::string>& refusal_words() {
    static const std::map<int, std::string> words = {
        {1058, "the Secondary Logon service is not running"},
        {1327, "a blank password is not allowed for this kind of logon"},
        {1331, "the account is disabled"},
        {1330, "the account's password has expired"},
        {1385, "the account has not been granted this kind of logon on this computer"},
        {1909, "the account is locked out"},
        {267, "the working folder is not readable by the account"},
    };
    return words;
}

}  // namespace

// The error's chain may hold the Win32Exception itself; Windows PowerShell
// 5.1's Start-Process keeps only its text in the message, in the system's
// language, so the text is compared with the one Windows gives for each
// known error.
std::string win32_error_lines() {
    std::string known = std::to_string(kWrongPassword);
    for (const auto& [code, words] : refusal_words()) known += ", " + std::to_string(code);
    return "$code = 0; $e = $_.Exception; "
           "while ($e -and -not $code) { if ($e -is [System.ComponentModel.Win32Exception]) "
           "{ $code = $e.NativeErrorCode }; $e = $e.InnerException }; "
           "if (-not $code) { foreach ($n in @(" + known + ")) { "
           "if ($_.Exception.Message.Contains((New-Object System.ComponentModel.Win32Exception $n).Message)) "
           "{ $code = $n; break } } }; Write-Output ('WIN32_ERROR:' + $code)";
}

int win32_error_of(const std::string& out) {
    int code = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const std::string t = trim(line);
        if (t.rfind("WIN32_ERROR:", 0) != 0) continue;
        const std::string v = trim(std::string_view(t).substr(12));
        int n = 0;
        auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        if (!v.empty() && ec == std::errc() && end == v.data() + v.size() && n >= 0) code = n;
    }
    return code;
}

std::string logon_refusal_line(int code) {
    if (code == 0 || code == kWrongPassword) return "[ERROR] Wrong password, RuneLite not started.\n";
    const std::string number = " (error " + std::to_string(code) + ").\n";
    auto it = refusal_words().find(code);
    if (it == refusal_words().end())
        return "[ERROR] RuneLite not started: Windows refused to start a process as the account" + number;
    return "[ERROR] RuneLite not started: Windows says " + it->second + number;
}

bool LaunchContext::is_launching(const std::string& user) {
    std::lock_guard<std::mutex> lk(launching_mu);
    return launching_users.count(user) != 0;
}

// Uses find, so that asking about an unknown user adds no entry to the map.
unsigned LaunchContext::launches_locked_for(const std::string& user) {
    std::lock_guard<std::mutex> lk(launching_mu);
    auto it = launches_locked.find(user);
    return it == launches_locked.end() ? 0 : it->second;
}

std::vector<std::string> runelite_candidates(const std::string& user, const std::string& home_dir) {
    const std::string per_user = "\\AppData\\Local\\RuneLite\\RuneLite.exe";
    const std::string formed = profile_folder_of(user);
    // The order is the order of preference, since the launch script starts the first path that
    // exists.
    std::vector<std::string> out{formed + per_user};
    // The comparison ignores case, so "C:\Users\bob" and "C:\Users\Bob" give one entry; a folder
    // kept under an old name adds a second.
    if (!home_dir.empty() && to_lower(home_dir) != to_lower(formed)) out.push_back(home_dir + per_user);
    out.push_back("C:\\Program Files\\RuneLite\\RuneLite.exe");
    out.push_back("C:\\Program Files (x86)\\RuneLite\\RuneLite.exe");
    return out;
}

std::string password_check_script(const std::string& user) {
    // The hidden process starts in the system folder: the user may not open
    // the folder the program runs in, and Windows would then refuse the start.
    // It is cmd.exe ending at once: a start as the user proves the password
    // as well as a PowerShell would, without PowerShell's start-up time.
    return ps_read_stdin_secret("pw") + "$ErrorActionPreference = 'Stop'; try { " + credential_lines(user) +
           "Start-Process -FilePath " + ps_literal(system_tool_path("cmd.exe")) +
           " -ArgumentList '/c','exit 0' "
           "-Credential $cred -WindowStyle Hidden -WorkingDirectory $env:SystemRoot -Wait; "
           "Write-Output 'OK' } catch { Write-Output 'BAD_PASSWORD'; " + win32_error_lines() + " }";
}

std::string runelite_launch_script(const std::string& user, const std::vector<std::string>& candidates) {
    std::string list;
    for (const std::string& c : candidates) list += (list.empty() ? "" : ", ") + ps_literal(c);
    return ps_read_stdin_secret("pw") + "$ErrorActionPreference = 'Stop'; " + credential_lines(user) +
           "foreach ($exe in @(" + list +
           ")) { if ($exe -and (Test-Path -LiteralPath $exe)) { "
           "try { $p = Start-Process -FilePath $exe -WorkingDirectory (Split-Path -Parent $exe) -Credential $cred "
           "-WindowStyle Normal -PassThru } catch { " + win32_error_lines() + "; throw }; "
           "Write-Output ('PID:' + $p.Id); exit 0 } }; "
           "Write-Output 'NOTFOUND'; exit 2";
}

Command password_check_command(const std::string& user, const std::string& password) {
    Command c = ps_hidden_command(password_check_script(user));
    c.stdin_data = ps_secret_stdin(password);
    return c;
}

Command runelite_launch_command(const std::string& user, const std::string& password,
                                const std::vector<std::string>& candidates) {
    Command c = ps_hidden_bypass_command(runelite_launch_script(user, candidates));
    c.stdin_data = ps_secret_stdin(password);
    c.timeout_s = kLaunchTimeoutS;
    return c;
}

bool password_check_refused(const CommandResult& r) {
    return r.started && (r.out + r.err).find("BAD_PASSWORD") != std::string::npos;
}

PasswordCheck check_password(CommandRunner& runner, const std::string& user, const std::string& password) {
    CommandResult r = runner.run(password_check_command(user, password));
    if (!r.started) return {};
    if (password_check_refused(r)) return {false, win32_error_of(r.out)};
    return {true, 0};
}

bool run_password_check(CommandRunner& runner, const std::string& user, const std::string& password) {
    return check_password(runner, user, password).ok;
}

// The last valid line wins and other output is ignored. "PID: 4312" gives 4312; "PID:12x" is
// skipped because parsing stops before the end of the text. 0 means that no process id was found.
Pid parse_launch_pid(const std::string& out) {
    Pid pid = 0;
    std::istringstream lines(trim(out));
    for (std::string line; std::getline(lines, line);) {
        std::string t = trim(line);
        if (t.rfind("PID:", 0) != 0) continue;
        std::string v = trim(std::string_view(t).substr(4));
        Pid n = 0;
        auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        if (v.empty() || ec != std::errc() || end != v.data() + v.size() || n < 0) continue;
        pid = n;
    }
    return pid;
}

void open_runelite(LaunchContext& ctx, const std::string& user) {
    std::optional<std::string> pwd = ctx.ui->ask_password(user);
    if (!pwd || pwd->empty()) {
        ctx.ui->log("[CANCELLED] No password entered.\n");
        return;
    }
    // The password check waits for a process, so it runs on a worker. Name and password are copied
    // into the closure because these locals are gone by then.
    ctx.run_bg([&ctx, user, pw = *pwd] { pw_check_bg(ctx, user, pw); });
}

LiveCheck run_live_checks(LaunchContext& ctx, const std::string& user) {
    LiveCheck live;
    // Read before the two queries, so that a launch counted while they run shows up as a
    // difference in pw_check_done.
    live.launches_seen = ctx.launches_locked_for(user);
    live.locked = call(ctx.guard.runelite_running_for_user, user) || call(ctx.guard.is_sticky_locked, user);
    return live;
}

void pw_check_bg(LaunchContext& ctx, const std::string& u, const std::string& pwd) {
    PasswordCheck check;
    LiveCheck live;
    std::string home_dir;
    std::vector<std::function<void()>> jobs = {
        [&] { check = check_password(*ctx.runner, u, pwd); },
        [&] { live = run_live_checks(ctx, u); },
    };
    if (ctx.user_home_dir) jobs.push_back([&] { home_dir = ctx.user_home_dir(u); });
    if (ctx.side_by_side) ctx.side_by_side(std::move(jobs));
    else for (auto& job : jobs) job();
    live.home_dir = std::move(home_dir);
    if (!check.ok) live = LiveCheck{};
    ctx.ui->post([&ctx, u, pwd, check, live] { pw_check_done(ctx, u, pwd, check, live); });
}

void pw_check_done(LaunchContext& ctx, const std::string& u, const std::string& pwd, const PasswordCheck& check,
                   const LiveCheck& live) {
    UiPort* port = ctx.ui;
    if (!check.ok) {
        port->post([port, line = logon_refusal_line(check.win32_error)] { port->log(line); });
        return;
    }
    // A launch that wrote its sticky lock after the checks began would have
    // been found by them now.
    if (live.locked || ctx.launches_locked_for(u) != live.launches_seen) {
        port->post([port, u] {
            port->native_box(NativeBox::Warning, "Locked", "\xF0\x9F\x94\x92 RuneLite already running for '" + u + "'.");
            port->log("[LOCKED] Live check: RuneLite is already running for '" + u + "'.\n");
        });
        return;
    }
    {
        std::lock_guard<std::mutex> lk(ctx.launching_mu);
        if (!ctx.launching_users.insert(u).second) {
            port->post([port, u] { port->log("[INFO] '" + u + "' is already launching...\n"); });
            return;
        }
    }
    // A renamed account kept its old profile folder: Windows' record of it
    // was asked beside the password check.
    std::vector<std::string> candidates = runelite_candidates(u, live.home_dir);
    ctx.run_bg([&ctx, u, pwd, candidates] { launch_bg(ctx, u, pwd, candidates); });
}

void launch_bg(LaunchContext& ctx, const std::string& u, const std::string& pwd,
               const std::vector<std::string>& candidates) {
    CommandResult r = ctx.runner->run(runelite_launch_command(u, pwd, candidates));
    if (!r.started || r.timed_out) {
        {
            std::lock_guard<std::mutex> lk(ctx.launching_mu);
            ctx.launching_users.erase(u);
        }
        ctx.ui->log("[ERROR] Exception while launching RuneLite: " + r.failure_text() + "\n");
        return;
    }
    const int rc = r.exit_code;
    const Pid pid = rc == 0 ? parse_launch_pid(r.out) : 0;
    const int refused = rc == 0 || rc == 2 ? 0 : win32_error_of(r.out);
    ctx.ui->post([&ctx, u, rc, pid, refused] { launch_done(ctx, u, rc, pid, refused); });
}

void launch_done(LaunchContext& ctx, const std::string& u, int rc, Pid pid, int refused) {
    {
        std::lock_guard<std::mutex> lk(ctx.launching_mu);
        ctx.launching_users.erase(u);
        if (rc == 0 && pid != 0) ++ctx.launches_locked[u];
    }
    if (rc == 0 && pid != 0) {
        if (ctx.guard.write_sticky_lock) ctx.guard.write_sticky_lock(u, pid);
        if (ctx.guard.arm_grace_for) ctx.guard.arm_grace_for(u, kRuneLiteGraceS);
        if (ctx.guard.start_runelite_guard) ctx.guard.start_runelite_guard(u);
        ctx.ui->log("[SUCCESS] RuneLite started\n");
        if (AUTO_HIDE_PROFILE_FOLDER && ctx.hide_profile_folder)
            ctx.run_bg([&ctx, u] { ctx.hide_profile_folder(u); });
    } else if (rc == 2) {
        ctx.ui->log("[INFO] RuneLite not found \xE2\x86\x92 open download manually.\n");
    } else if (refused != 0) {
        ctx.ui->log(logon_refusal_line(refused));
    } else {
        ctx.ui->log("[ERROR] Failed to start RuneLite (code " + std::to_string(rc) + ").\n");
    }
}

}  // namespace zorv
