#include "launch/runelite_launch.h"

#include <deque>

#include <gtest/gtest.h>

#include "launch/launch_fixture.h"
#include "core/ps_command.h"

namespace zorv {
namespace {

using test::FakeRunner;
using test::Flow;
using test::script_of;
using Lines = std::vector<std::string>;

enum class Kind { Check, Launch, Other };

// Rebuilds the scripts expected for this user and compares them whole, so a command for another
// account counts as Other. The launch script is rebuilt from the candidates without a recorded
// profile folder; a launch with an additional candidate would not be recognised.
Kind kind_of(const Command& c, const std::string& user) {
    std::string s = script_of(c);
    if (s == password_check_script(user)) return Kind::Check;
    if (s == runelite_launch_script(user, runelite_candidates(user))) return Kind::Launch;
    return Kind::Other;
}

// A machine where `good` is the password, and the launch answers `launch`.
FakeRunner::Responder machine(std::string user, std::string good, CommandResult launch) {
    // Captures by copy, because the responder is called long after the parameters of machine are
    // gone.
    return [=](const Command& c) {
        switch (kind_of(c, user)) {
            case Kind::Check:
                return FakeRunner::ok(test::stdin_secret(c) == good ? "OK\r\n" : "BAD_PASSWORD\r\n");
            case Kind::Launch:
                return launch;
            default:
                return FakeRunner::fail(1, "unexpected command");
        }
    };
}

TEST(RuneLiteLaunch, CancelledOrEmptyPasswordRunsNothing) {
    // No value stands for a cancelled dialog, the empty string for one confirmed without input.
    // Both must end the same way, before even the password check runs.
    for (std::optional<std::string> answer : {std::optional<std::string>(), std::optional<std::string>("")}) {
        Flow f(machine("skiller01", "pw", FakeRunner::ok("PID: 1")));
        f.ui.answers = {answer};
        open_runelite(f.ctx, "skiller01");
        f.ui.drain();
        EXPECT_EQ(f.ui.lines, Lines{"[CANCELLED] No password entered.\n"});
        EXPECT_TRUE(f.runner->commands.empty());
    }
}

TEST(RuneLiteLaunch, WrongPasswordOrCheckThatCannotRunStartsNothing) {
    for (bool can_run : {true, false}) {
        Flow f([&](const Command& c) {
            if (!can_run) return CommandResult{};  // not started
            return machine("skiller01", "right", FakeRunner::ok("PID: 1"))(c);
        });
        f.ui.answers = {"wrong"};
        open_runelite(f.ctx, "skiller01");
        f.ui.drain();
        EXPECT_EQ(f.ui.lines, Lines{"[ERROR] Wrong password, RuneLite not started.\n"});
        EXPECT_TRUE(f.ui.boxes.empty());
        // The live checks ran beside the password check; nothing was written.
        EXPECT_EQ(f.calls, (Lines{"census:skiller01", "sticky?:skiller01"}));
        EXPECT_EQ(f.runner->commands.size(), 1u);
        EXPECT_FALSE(f.ctx.is_launching("skiller01"));
    }
}

// The live checks and the profile folder lookup start with the password
// check, not after its answer: with them run side by side, all three have
// begun before any of them ends. The refusals keep their order.
TEST(RuneLiteLaunch, TheLiveChecksAndTheFolderLookupRunBesideThePasswordCheck) {
    for (bool right : {true, false}) {
        const FakeRunner::Responder checks = machine("skiller01", "pw", {});
        Flow f([checks](const Command& c) {  // the check as the machine answers it; the launch starts PID 7
            return kind_of(c, "skiller01") == Kind::Check ? checks(c) : FakeRunner::ok("PID: 7");
        });
        std::vector<int> begun;  // jobs begun when each job began
        f.ctx.side_by_side = [&begun](std::vector<std::function<void()>> jobs) {
            for (size_t i = 0; i < jobs.size(); ++i) begun.push_back(static_cast<int>(i));
            for (auto& job : jobs) job();
        };
        f.ctx.user_home_dir = [](const std::string&) { return std::string("C:\\Users\\old"); };
        f.ui.answers = {right ? "pw" : "bad"};
        open_runelite(f.ctx, "skiller01");
        f.ui.drain();
        EXPECT_EQ(begun, (std::vector<int>{0, 1, 2}));
        if (!right) {
            EXPECT_EQ(f.ui.lines, Lines{"[ERROR] Wrong password, RuneLite not started.\n"});
            continue;
        }
        EXPECT_EQ(f.ui.lines, Lines{"[SUCCESS] RuneLite started\n"});
        ASSERT_EQ(f.runner->commands.size(), 2u);
        // The folder Windows records went into the launch's candidates.
        EXPECT_NE(script_of(f.runner->commands[1]).find("C:\\Users\\old\\AppData"), std::string::npos);
    }
}

TEST(RuneLiteLaunch, RunningClientOrLiveStickyLockRefusesWithTheLockedBox) {
    struct Case {
        bool running, sticky;
        Lines calls;
    } cases[] = {
        {true, false, {"census:skiller01"}},  // the sticky lock is not asked then
        {false, true, {"census:skiller01", "sticky?:skiller01"}},
    };
    for (const Case& c : cases) {
        Flow f(machine("skiller01", "pw", FakeRunner::ok("PID: 1")));
        f.running = c.running;
        f.sticky = c.sticky;
        // The password is right, so the refusal can come only from the live checks.
        f.ui.answers = {"pw"};
        open_runelite(f.ctx, "skiller01");
        f.ui.drain();
        ASSERT_EQ(f.ui.boxes.size(), 1u);
        EXPECT_EQ(f.ui.boxes[0], (test::ShownBox{"native-warning", "Locked", "🔒 RuneLite already running for 'skiller01'."}));
        EXPECT_EQ(f.ui.lines, Lines{"[LOCKED] Live check: RuneLite is already running for 'skiller01'.\n"});
        EXPECT_EQ(f.calls, c.calls);
        EXPECT_EQ(f.runner->commands.size(), 1u);  // the check only
    }
}

TEST(RuneLiteLaunch, SuccessLocksGraceGuardsLogsAndHides) {
    Flow f(machine("skiller01", "pw", FakeRunner::ok("PID: 4242\r\n")));
    f.ui.answers = {"pw"};
    open_runelite(f.ctx, "skiller01");
    f.ui.drain();
    EXPECT_EQ(f.ui.lines, Lines{"[SUCCESS] RuneLite started\n"});
    // The whole list is compared, so the order counts too: the live checks come first, then the
    // lock with the PID read from the output, and hiding comes last.
    EXPECT_EQ(f.calls, (Lines{"census:skiller01", "sticky?:skiller01", "lock:skiller01=4242", "grace:skiller01=10",
                              "guard:skiller01", "hide:skiller01"}));
    EXPECT_FALSE(f.ctx.is_launching("skiller01"));
    ASSERT_EQ(f.runner->commands.size(), 2u);
    const Command& launch = f.runner->commands[1];
    EXPECT_EQ(launch.timeout_s, 180);
    // The last argument is the script itself, which machine has already matched; only the switches
    // before it are compared here.
    EXPECT_EQ(std::vector<std::string>(launch.args.begin(), launch.args.end() - 1),
              (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-WindowStyle",
                                        "Hidden", "-Command"}));
    const Command& check = f.runner->commands[0];
    // Unlike the launch, the password check carries no time-out.
    EXPECT_FALSE(check.timeout_s);
    EXPECT_EQ(std::vector<std::string>(check.args.begin(), check.args.end() - 1),
              (std::vector<std::string>{"-NoProfile", "-WindowStyle", "Hidden", "-Command"}));
}

// The exit code is judged before the output: PID: 5 with code 2 still means not found, and with
// code 1 a failure. With code 0 a readable, positive PID is needed as well, and the last such line
// supplies it.
TEST(RuneLiteLaunch, OutcomesOfTheLaunchCommand) {
    auto exited = [](int code, std::string out) {
        CommandResult r = FakeRunner::ok(std::move(out));
        r.exit_code = code;
        return r;
    };
    // Made from a successful answer on purpose: the time-out has to outrank exit code 0.
    CommandResult timed_out = FakeRunner::ok("");
    timed_out.timed_out = true;
    CommandResult not_started;
    not_started.start_error = "powershell: not found";
    struct Case {
        const char* what;
        CommandResult r;
        std::string line;
        std::string lock;  // "" when no lock is written
    } cases[] = {
        {"blanks around", exited(0, "  PID: 4242  "), "[SUCCESS] RuneLite started\n", "lock:skiller01=4242"},
        {"letters", exited(0, "PID: 12abc"), "[ERROR] Failed to start RuneLite (code 0).\n", ""},
        {"no line", exited(0, ""), "[ERROR] Failed to start RuneLite (code 0).\n", ""},
        {"two lines, last wins", exited(0, "PID: 11\nPID: 22\n"), "[SUCCESS] RuneLite started\n", "lock:skiller01=22"},
        {"last readable wins", exited(0, "PID: 11\r\nPID: oops\r\n"), "[SUCCESS] RuneLite started\n", "lock:skiller01=11"},
        {"pid 0", exited(0, "PID: 0"), "[ERROR] Failed to start RuneLite (code 0).\n", ""},
        {"not found", exited(2, "NOTFOUND"), "[INFO] RuneLite not found → open download manually.\n", ""},
        {"code 2 alone means not found", exited(2, "PID: 5"), "[INFO] RuneLite not found → open download manually.\n", ""},
        {"other code", exited(1, "PID: 5"), "[ERROR] Failed to start RuneLite (code 1).\n", ""},
        {"time-out", timed_out, "[ERROR] Exception while launching RuneLite: timed out\n", ""},
        {"cannot run", not_started,
         "[ERROR] Exception while launching RuneLite: could not be started: powershell: not found\n", ""},
    };
    for (const Case& c : cases) {
        Flow f(machine("skiller01", "pw", c.r));
        f.ui.answers = {"pw"};
        open_runelite(f.ctx, "skiller01");
        f.ui.drain();
        EXPECT_EQ(f.ui.lines, Lines{c.line}) << c.what;
        // For a case without a lock this searches for the empty string, which no recorded call
        // equals, so locked comes out false as expected.
        bool locked = std::find(f.calls.begin(), f.calls.end(), c.lock) != f.calls.end();
        EXPECT_EQ(locked, !c.lock.empty()) << c.what;
        if (c.lock.empty()) {
            EXPECT_EQ(f.calls.size(), 2u) << c.what;  // only the two live checks
        }
        EXPECT_FALSE(f.ctx.is_launching("skiller01")) << c.what;
    }
}

TEST(RuneLiteLaunch, SecondQuickClickFindsTheAccountLaunching) {
    Flow f(machine("skiller01", "pw", FakeRunner::ok("PID: 7")));
    // Each click asks for its own password. The launching mark is looked at when a click's check
    // result is handled, not when the click arrives, so the second click still costs a password
    // check before it is refused.
    f.ui.answers = {"pw", "pw"};
    open_runelite(f.ctx, "skiller01");
    open_runelite(f.ctx, "skiller01");  // both checks pass before either outcome is handled
    f.ui.drain();
    // The refusal is posted behind the first launch's outcome.
    EXPECT_EQ(f.ui.lines, (Lines{"[SUCCESS] RuneLite started\n", "[INFO] 'skiller01' is already launching...\n"}));
    EXPECT_EQ(f.runner->commands.size(), 3u);  // two checks, one launch
    EXPECT_FALSE(f.ctx.is_launching("skiller01"));
}

// Background jobs held in a queue, run one by one by the test.
struct HeldJobs {
    std::deque<std::function<void()>> jobs;
    void hold(LaunchContext& ctx) {
        // The lambda keeps a pointer to this object, so the queue must stay in place for as long
        // as the context may hand out jobs.
        ctx.run_bg = [this](std::function<void()> job) {
            jobs.push_back(std::move(job));
            // Reports the job as accepted although it has not run yet.
            return true;
        };
    }
    void run_front() {
        // Taken off the queue before it runs, because a job may add further jobs or, as in the
        // test of two overlapping clicks, run another held one from within.
        auto job = std::move(jobs.front());
        jobs.pop_front();
        job();
    }
    void run_back() {
        auto job = std::move(jobs.back());
        jobs.pop_back();
        job();
    }
};

// The census and the sticky lock's check are the password check's worker's
// work: the UI thread's step only reads what they found.
TEST(RuneLiteLaunch, TheLiveChecksRunOnTheWorkerNotOnTheUiThread) {
    for (bool running : {false, true}) {
        Flow f(machine("skiller01", "pw", FakeRunner::ok("PID: 7")));
        HeldJobs held;
        held.hold(f.ctx);
        f.running = running;
        f.ui.answers = {"pw"};
        open_runelite(f.ctx, "skiller01");
        EXPECT_TRUE(f.calls.empty());
        held.run_front();  // the worker: password, census (and sticky lock)
        // A copy taken before the drain, so that any guard call made by the UI step would show up
        // as a difference.
        const Lines on_worker = f.calls;
        EXPECT_EQ(on_worker, running ? Lines{"census:skiller01"} : (Lines{"census:skiller01", "sticky?:skiller01"}));
        f.ui.drain();  // the UI thread: refusals and marking, no command
        EXPECT_EQ(f.calls, on_worker);
        EXPECT_EQ(f.runner->commands.size(), 1u);
        // Without a running client the account is now marked, but its launch job is still held,
        // hence no log line yet. With one, the refusal has been logged and no mark was set.
        EXPECT_EQ(f.ctx.is_launching("skiller01"), !running);
        EXPECT_EQ(f.ui.lines.size(), running ? 1u : 0u);
    }
}

// A second click's checks find nothing because the first launch's client is
// not there yet; the first launch then ends, writes its sticky lock and its
// mark goes, all before the second click's result reaches the UI thread. That
// click is refused as "Locked", as checks run now would have found it.
TEST(RuneLiteLaunch, ALaunchThatEndsDuringAnotherClicksChecksRefusesThatClick) {
    Flow f(machine("skiller01", "pw", FakeRunner::ok("PID: 7")));
    HeldJobs held;
    held.hold(f.ctx);
    f.ui.answers = {"pw", "pw"};
    open_runelite(f.ctx, "skiller01");
    held.run_front();  // first click: password and live checks
    f.ui.drain();      // passes, marked; its launch is held
    ASSERT_TRUE(f.ctx.is_launching("skiller01"));
    open_runelite(f.ctx, "skiller01");  // second click: [first launch, second check]
    // Replaced only after the first click's census, so the second click's census alone triggers
    // it. It returns false, as a census that looked just before the client appeared would, while
    // the first launch is completed inside the call.
    f.ctx.guard.runelite_running_for_user = [&](const std::string&) {
        held.run_front();  // meanwhile the first launch ends
        f.ui.drain();      // and its outcome is handled
        return false;
    };
    // The second check sits at the back of the queue. Running the front job here would finish the
    // first launch before the second click's checks had begun, and the overlap would be lost.
    held.run_back();  // the second click's password and live checks
    f.ui.drain();
    EXPECT_EQ(f.ui.lines, (Lines{"[SUCCESS] RuneLite started\n",
                                 "[LOCKED] Live check: RuneLite is already running for 'skiller01'.\n"}));
    ASSERT_EQ(f.ui.boxes.size(), 1u);
    EXPECT_EQ(f.ui.boxes[0].title, "Locked");
    EXPECT_EQ(f.runner->commands.size(), 3u);  // two checks, one launch
    EXPECT_FALSE(f.ctx.is_launching("skiller01"));
}

TEST(RuneLiteLaunch, DifferentAccountsDoNotBlockEachOther) {
    Flow f([](const Command& c) {
        // Each command is tried against both names, since a script matches only the account it was
        // built for.
        if (kind_of(c, "a") == Kind::Check || kind_of(c, "b") == Kind::Check) return FakeRunner::ok("OK");
        return FakeRunner::ok(kind_of(c, "a") == Kind::Launch ? "PID: 1" : "PID: 2");
    });
    f.ui.answers = {"pw", "pw"};
    open_runelite(f.ctx, "a");
    open_runelite(f.ctx, "b");
    f.ui.drain();
    EXPECT_EQ(f.ui.lines, (Lines{"[SUCCESS] RuneLite started\n", "[SUCCESS] RuneLite started\n"}));
}

// Names and passwords with quotes, `$`, backticks, semicolons, line breaks
// and Arabic: the name only as a quoted literal, the password only on
// standard input.
TEST(RuneLiteLaunch, AwkwardNamesAndPasswordsStayData) {
    // PowerShell accepts the typographic apostrophe as a single quote too, so the name tests more
    // than the plain one.
    const std::string user = "o'brien ’x$`;\"مستخدم";
    const std::string pw = "p'a\"s$s`w;o\nrd كلمة";
    Flow f(machine(user, pw, FakeRunner::ok("PID: 9")));
    f.ui.answers = {pw};
    open_runelite(f.ctx, user);
    f.ui.drain();
    EXPECT_EQ(f.ui.lines, Lines{"[SUCCESS] RuneLite started\n"});
    ASSERT_EQ(f.runner->commands.size(), 2u);
    for (const Command& c : f.runner->commands) {
        // The password has to arrive whole, its line break included, in both the check and the
        // launch.
        EXPECT_EQ(test::stdin_secret(c), pw);
        for (const std::string& a : c.args) {
            // Looks for a fragment as well, since a password cut at its line break would escape
            // the search for the whole text.
            EXPECT_EQ(a.find("p'a"), std::string::npos);
            EXPECT_EQ(a.find(pw), std::string::npos);
        }
        EXPECT_NE(script_of(c).find("(" + ps_literal(user) + ", $sec)"), std::string::npos);
    }
    std::string launch = script_of(f.runner->commands[1]);
    // The candidate paths contain the user name, so they need the same quoting as the name itself.
    for (const std::string& cand : runelite_candidates(user)) EXPECT_NE(launch.find(ps_literal(cand)), std::string::npos);
}

TEST(RuneLiteLaunch, CandidatesAddTheRecordedProfileFolderOnlyWhenItIsAnotherOne) {
    const std::string per_user = "\\AppData\\Local\\RuneLite\\RuneLite.exe";
    const std::string pf = "C:\\Program Files\\RuneLite\\RuneLite.exe";
    const std::string pf86 = "C:\\Program Files (x86)\\RuneLite\\RuneLite.exe";
    struct Case { std::string home; std::vector<std::string> want; };
    const Case cases[] = {
        {"", {"C:\\Users\\Bob" + per_user, pf, pf86}},
        {"C:\\Users\\Bob", {"C:\\Users\\Bob" + per_user, pf, pf86}},
        {"c:\\users\\BOB", {"C:\\Users\\Bob" + per_user, pf, pf86}},
        {"C:\\Users\\OldBob", {"C:\\Users\\Bob" + per_user, "C:\\Users\\OldBob" + per_user, pf, pf86}},
        {"D:\\Profiles\\Bob", {"C:\\Users\\Bob" + per_user, "D:\\Profiles\\Bob" + per_user, pf, pf86}},
    };
    for (const Case& c : cases) EXPECT_EQ(runelite_candidates("Bob", c.home), c.want) << c.home;
}

// A refused password check or launch names the Windows error on its own line.
TEST(RuneLiteLaunch, ARefusalsWindowsErrorPicksItsLine) {
    auto refused = [](int code, std::string out) {
        CommandResult r = FakeRunner::ok(std::move(out));
        r.exit_code = code;
        return r;
    };
    struct Case {
        const char* what;
        std::string check;  // the password check's output
        CommandResult launch;
        std::string line;
    } cases[] = {
        {"wrong password", "BAD_PASSWORD\r\nWIN32_ERROR:1326\r\n", FakeRunner::ok("PID: 1"),
         "[ERROR] Wrong password, RuneLite not started.\n"},
        {"no error found", "BAD_PASSWORD\r\nWIN32_ERROR:0\r\n", FakeRunner::ok("PID: 1"),
         "[ERROR] Wrong password, RuneLite not started.\n"},
        {"an older script's answer", "BAD_PASSWORD\r\n", FakeRunner::ok("PID: 1"),
         "[ERROR] Wrong password, RuneLite not started.\n"},
        {"service off", "BAD_PASSWORD\nWIN32_ERROR: 1058 \n", FakeRunner::ok("PID: 1"),
         "[ERROR] RuneLite not started: Windows says the Secondary Logon service is not running (error 1058).\n"},
        {"unreadable number", "BAD_PASSWORD\r\nWIN32_ERROR:13x\r\n", FakeRunner::ok("PID: 1"),
         "[ERROR] Wrong password, RuneLite not started.\n"},
        {"an error without words of ours", "BAD_PASSWORD\r\nWIN32_ERROR:5\r\n", FakeRunner::ok("PID: 1"),
         "[ERROR] RuneLite not started: Windows refused to start a process as the account (error 5).\n"},
        {"the launch's working folder", "OK\r\n", refused(1, "WIN32_ERROR:267\r\n"),
         "[ERROR] RuneLite not started: Windows says the working folder is not readable by the account (error 267).\n"},
        {"a launch failing without one", "OK\r\n", refused(1, "WIN32_ERROR:0\r\n"),
         "[ERROR] Failed to start RuneLite (code 1).\n"},
    };
    for (const Case& c : cases) {
        Flow f([&](const Command& cmd) {
            if (kind_of(cmd, "skiller01") == Kind::Check) return FakeRunner::ok(c.check);
            return c.launch;
        });
        f.ui.answers = {"pw"};
        open_runelite(f.ctx, "skiller01");
        f.ui.drain();
        EXPECT_EQ(f.ui.lines, Lines{c.line}) << c.what;
        EXPECT_TRUE(f.ui.boxes.empty()) << c.what;
        EXPECT_FALSE(f.ctx.is_launching("skiller01")) << c.what;
    }
}

// Zero stands for no usable PID. The line may have blanks around it but nothing else before PID:,
// so xPID: 3 gives 0; negative numbers and those too large for the type give 0 as well, rather
// than a wrapped value.
TEST(RuneLiteLaunch, ParsePid) {
    EXPECT_EQ(parse_launch_pid("  PID: 4242  "), 4242);
    EXPECT_EQ(parse_launch_pid("PID:15"), 15);
    EXPECT_EQ(parse_launch_pid("xPID: 3"), 0);
    EXPECT_EQ(parse_launch_pid("PID: -3"), 0);
    EXPECT_EQ(parse_launch_pid("PID: 99999999999999999999999"), 0);
    EXPECT_EQ(parse_launch_pid("noise\n  PID: 8 \nmore"), 8);
}

}  // namespace
}  // namespace zorv
