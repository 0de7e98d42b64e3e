#include "launch/jagex_handover.h"

#include <stdlib.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "launch/launch_fixture.h"
#include "core/system_tools.h"
#include "support/temp_dir.h"

namespace zorv {
namespace {

using test::FakeRunner;
using test::Flow;
using test::script_of;
using Lines = std::vector<std::string>;

// A sandbox folder with (or without) the launcher's file.
struct Drive {
    // Must stay above sandbox: members are built in declaration order, and the initializer of
    // sandbox reads dir.str().
    test::TempDir dir;
    test::ScopedEnv sandbox{"ZORV_SANDBOX", dir.str()};
    explicit Drive(bool launcher) {
        // The content does not matter, as nothing here executes the file; the runner only records
        // the start.
        if (launcher) test::write_text(dir / "C/Program Files (x86)/Jagex Launcher/JagexLauncher.exe", "marker");
    }
};

// A header and one process row, in the CSV form that tasklist gives for /FO CSV.
constexpr const char* kListing =
    "\"Image Name\",\"PID\",\"Session Name\",\"Session#\",\"Mem Usage\"\r\n"
    "\"JagexLauncher.exe\",\"4100\",\"Console\",\"1\",\"80,000 K\"\r\n";
constexpr const char* kNoTasks = "INFO: No tasks are running which match the specified criteria.\r\n";

// The defaults describe a computer with no launcher open where each step works; a test changes
// just the field it is about.
struct Machine {
    bool launcher_running = false;
    int taskkill_code = 0;
    std::string good_password = "pw";
    bool launch_starts = true;
};

// The lambda copies m and user, so passing a temporary Machine is fine. It also means that changes
// made to a Machine after this call have no effect.
FakeRunner::Responder answer(const Machine& m, const std::string& user) {
    return [=](const Command& c) {
        // Both texts come back as a success, so a running launcher has to be recognised from the
        // output and not from the exit code.
        if (c.program == system_tool_path("tasklist.exe")) return FakeRunner::ok(m.launcher_running ? kListing : kNoTasks);
        if (c.program == system_tool_path("taskkill.exe")) return m.taskkill_code == 0 ? FakeRunner::ok("") : FakeRunner::fail(m.taskkill_code);
        std::string s = script_of(c);
        // The whole script is compared with the one built for this user, so a check or launch for
        // another account falls through to the failure at the end.
        if (s == password_check_script(user))
            return FakeRunner::ok(test::stdin_secret(c) == m.good_password ? "OK" : "BAD_PASSWORD");
        if (s == jagex_launch_script(user, kJagexLauncherPath)) {
            if (!m.launch_starts) {
                CommandResult r;
                r.start_error = "powershell: not found";
                return r;
            }
            return FakeRunner::ok("");
        }
        // A command that none of the branches knows fails, so an extra or altered one does not
        // pass as a success.
        return FakeRunner::fail(1, "unexpected");
    };
}

TEST(JagexHandover, NoLauncherRunningOpensOneFirstThenHandsOver) {
    Drive d(true);
    Flow f(answer(Machine{}, "main_iron"));
    f.ui.answers = {"pw"};
    jagex_row_click(f.ctx, "main_iron");
    EXPECT_EQ(f.ui.lines, (Lines{"[INFO] No Jagex Launcher in admin session → opening one...\n",
                                 "[INFO] Closing current Jagex Launcher...\n", "[INFO] open main_iron...\n",
                                 "[SUCCESS] Jagex Launcher started.\n"}));
    // The administrator's launcher, started as is, shown normally, not waited for.
    ASSERT_EQ(f.runner->detached.size(), 1u);
    // The detached start is recorded apart from runner->commands, which is why the program list
    // below has no entry for it.
    EXPECT_EQ(f.runner->detached[0].program, kJagexLauncherPath);
    EXPECT_TRUE(f.runner->detached[0].args.empty());
    EXPECT_EQ(f.runner->detached[0].show_window, kSwShowNormal);
    // The recorder keeps three characters of the number: 3.5 becomes "3.500000" and then "3.5".
    // The grace seconds are cut to an int, giving 5.
    EXPECT_EQ(f.calls, (Lines{"sleep:3.5", "grace:main_iron=5"}));
    std::vector<std::string> programs;
    for (const Command& c : f.runner->commands) programs.push_back(c.program);
    const std::string ps = system_tool_path("powershell.exe");
    // The first PowerShell run is the launch and the second is the password check, so the launch
    // does not wait for the verdict.
    EXPECT_EQ(programs, (std::vector<std::string>{system_tool_path("tasklist.exe"), system_tool_path("taskkill.exe"), ps, ps}));
    EXPECT_EQ(f.runner->commands[0].args, (std::vector<std::string>{"/FI", "IMAGENAME eq JagexLauncher.exe", "/FO", "CSV"}));
    EXPECT_EQ(f.runner->commands[1].args, (std::vector<std::string>{"/IM", "JagexLauncher.exe", "/F"}));
    const Command& launch = f.runner->commands[2];
    // The password travels base64-coded on standard input; stdin_secret removes the line end and
    // decodes it.
    EXPECT_EQ(test::stdin_secret(launch), "pw");
    EXPECT_EQ(launch.show_window, kSwHide);
    EXPECT_FALSE(launch.capture);
    EXPECT_TRUE(f.runner->shell.empty());  // the first taskkill ended it

    f.ui.drain();  // 2.5 s later: the guard and the folder
    // post_after notes the delay and queues the job at once, so the test does not spend the 2.5
    // seconds.
    EXPECT_EQ(f.ui.delays, std::vector<int>{2500});
    EXPECT_EQ(f.calls, (Lines{"sleep:3.5", "grace:main_iron=5", "guard:main_iron", "hide:main_iron"}));
    EXPECT_EQ(f.ui.lines.size(), 4u);  // the right password adds nothing
}

TEST(JagexHandover, RunningLauncherIsClosedWithoutOpeningAnother) {
    Drive d(true);
    Machine m;
    m.launcher_running = true;
    Flow f(answer(m, "main_iron"));
    f.ui.answers = {"pw"};
    jagex_row_click(f.ctx, "main_iron");
    f.ui.drain();
    EXPECT_EQ(f.ui.lines, (Lines{"[INFO] Closing current Jagex Launcher...\n", "[INFO] open main_iron...\n",
                                 "[SUCCESS] Jagex Launcher started.\n"}));
    EXPECT_TRUE(f.runner->detached.empty());
    // There is no sleep entry: the 3.5 second pause belongs to opening a launcher, which is
    // skipped here.
    EXPECT_EQ(f.calls, (Lines{"grace:main_iron=5", "guard:main_iron", "hide:main_iron"}));
}

// The fixture's shell_execute accepts each request, so the flow carries on to the launch after the
// elevated attempt.
TEST(JagexHandover, FailingTaskkillAsksOnceMoreElevated) {
    Drive d(true);
    Machine m;
    m.taskkill_code = 128;  // nothing to end
    Flow f(answer(m, "main_iron"));
    f.ui.answers = {"pw"};
    jagex_row_click(f.ctx, "main_iron");
    ASSERT_EQ(f.runner->shell.size(), 1u);
    // "runas" is the shell verb that makes Windows ask for elevation.
    EXPECT_EQ(f.runner->shell[0].verb, "runas");
    EXPECT_EQ(f.runner->shell[0].file, system_tool_path("taskkill.exe"));
    // A shell request takes its parameters as one string, unlike the separate arguments of the
    // first taskkill.
    EXPECT_EQ(f.runner->shell[0].params, "/IM JagexLauncher.exe /F");
    EXPECT_EQ(f.runner->shell[0].show, kSwHide);
    EXPECT_EQ(f.ui.lines.back(), "[SUCCESS] Jagex Launcher started.\n");
}

TEST(JagexHandover, WrongPasswordStillHandsOverThenSaysSo) {
    Drive d(true);
    Machine m;
    m.launcher_running = true;
    Flow f(answer(m, "main_iron"));
    // The launch branch of answer ignores the password, so the success line comes first and only
    // the check reports the error.
    f.ui.answers = {"wrong"};
    jagex_row_click(f.ctx, "main_iron");
    f.ui.drain();
    EXPECT_EQ(f.ui.lines, (Lines{"[INFO] Closing current Jagex Launcher...\n", "[INFO] open main_iron...\n",
                                 "[SUCCESS] Jagex Launcher started.\n", "[ERROR] Password is wrong.\n"}));
    EXPECT_EQ(f.calls, (Lines{"grace:main_iron=5", "guard:main_iron", "hide:main_iron"}));
}

// Ending before a password was accepted for this account: no check runs, not
// even with an older password of this or another account kept.
TEST(JagexHandover, CancelledDialogOrMissingLauncherChecksNothing) {
    // Each pass has its own sandbox and Flow, so nothing carries over from the first to the
    // second.
    for (bool launcher : {true, false}) {
        Drive d(launcher);
        Flow f(answer(Machine{}, "main_iron"));
        f.creds.set("main_iron", "older");
        // nullopt stands for a cancelled dialog. LaunchUi stores only non-empty answers, so
        // "older" is still kept when the flow ends.
        f.ui.answers = {std::nullopt};
        jagex_row_click(f.ctx, "main_iron");
        f.ui.drain();
        // Not even tasklist has run: both early exits come before the first command.
        EXPECT_TRUE(f.runner->commands.empty()) << launcher;
        EXPECT_TRUE(f.calls.empty()) << launcher;
        if (launcher) {
            EXPECT_EQ(f.ui.dialogs, 1);
            EXPECT_EQ(f.ui.lines, Lines{"[CANCELLED] No password entered. Operation aborted.\n"});
        } else {
            EXPECT_EQ(f.ui.dialogs, 0);  // no dialog without a launcher
            ASSERT_EQ(f.ui.boxes.size(), 1u);
            EXPECT_EQ(f.ui.boxes[0], (test::ShownBox{"native-error", "Launcher Not Found",
                                                     std::string("Launcher not found at: ") + kJagexLauncherPath}));
            EXPECT_TRUE(f.ui.lines.empty());
        }
    }
}

TEST(JagexHandover, CheckUsesOnlyThePasswordAcceptedForThisAccount) {
    Flow f(answer(Machine{}, "main_iron"));
    // A password kept for another account must not be tried on main_iron, so the first call runs
    // no command.
    f.creds.set("pker_alt", "wrong");
    schedule_password_check(f.ctx, "main_iron");
    f.ui.drain();
    EXPECT_TRUE(f.runner->commands.empty());
    // Now the kept password belongs to the account being checked, so the same call runs the script
    // and reports BAD_PASSWORD.
    f.creds.set("main_iron", "wrong");
    schedule_password_check(f.ctx, "main_iron");
    f.ui.drain();
    EXPECT_EQ(f.ui.lines, Lines{"[ERROR] Password is wrong.\n"});
}

TEST(JagexHandover, LaunchCommandThatCannotStartIsReported) {
    Drive d(true);
    Machine m;
    m.launcher_running = true;
    m.launch_starts = false;
    Flow f(answer(m, "main_iron"));
    f.ui.answers = {"pw"};
    switch_user(f.ctx, "main_iron");
    // Index 2 follows the closing and open lines, where the success line would otherwise stand.
    EXPECT_EQ(f.ui.lines[2], "[ERROR] Failed to open main_iron: could not be started: powershell: not found\n");
}

TEST(JagexHandover, NoWorkerForTheLaunchStopsTheHandOver) {
    Drive d(true);
    Machine m;
    m.launcher_running = true;
    Flow f(answer(m, "main_iron"));
    // Returns false and drops the job, which is how run_bg reports that no worker took it.
    f.ctx.run_bg = [](std::function<void()>) { return false; };
    f.ui.answers = {"pw"};
    switch_user(f.ctx, "main_iron");
    f.ui.drain();
    EXPECT_EQ(f.ui.lines.back(),
              "[ERROR] Failed to open main_iron: no worker thread could be started for the launch command\n");
    EXPECT_TRUE(f.calls.empty());  // no grace window, no guard
}

}  // namespace
}  // namespace zorv

namespace zorv {
namespace {

// A listing runs a launcher when it has a row after its header; blank rows
// and tasklist's answer for no match are none.
TEST(JagexHandover, TheListingShowsALauncherOnlyWithARowUnderItsHeader) {
    const struct {
        const char* what;
        std::string out;
        bool running;
    } cases[] = {
        {"header and a process", kListing, true},
        {"no match", kNoTasks, false},
        {"header only", "\"Image Name\",\"PID\"\r\n", false},
        {"header and blank rows", "\"Image Name\",\"PID\"\r\n   \r\n\t\r\n\r\n", false},
        {"a cell with a line break is one row", "\"Image Name\",\"PID\"\r\n\"Jagex\r\nLauncher.exe\",\"4100\"\r\n", true},
        {"nothing", "", false},
    };
    for (const auto& c : cases) {
        FakeRunner runner([&](const Command&) { return FakeRunner::ok(c.out); });
        EXPECT_EQ(launcher_running_current_session(runner), c.running) << c.what;
    }
    FakeRunner not_started([](const Command&) { return CommandResult{}; });
    EXPECT_FALSE(launcher_running_current_session(not_started));
}

}  // namespace
}  // namespace zorv
