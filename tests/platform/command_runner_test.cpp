// The command runner off Windows (fork/exec, pipes, time-outs, the sandbox
// name resolution) and the Windows command-line forming that the Win32
// backend uses.
#include "platform/command_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/utf8.h"
#include "platform/windows_cmdline.h"
#include "core/ps_command.h"
#include "core/system_tools.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/windows_args.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;
using test::parse_windows_args;

using test::read_text;
using test::TempDir;

// Waits (up to a generous limit) until `check` holds; asynchronous effects
// such as a SIGKILL landing or a detached child writing its file need it.
template <class F>
bool eventually(F check) {
    for (int i = 0; i < 500; ++i) {
        if (check()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return check();
}

// Gone, or a zombie waiting for its new parent to reap it: either way dead.
bool process_dead(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

Command cmd(std::string program, std::vector<std::string> args = {}) {
    Command c;
    c.program = std::move(program);
    c.args = std::move(args);
    return c;
}

Command sh(const std::string& script) { return cmd("sh", {"-c", script}); }

TEST(PosixRunner, StandardInputReachesTheChildAndIsClosed) {
    const std::string cases[] = {
        "hello\n",
        "",  // an empty input still closes the pipe, so cat ends
        std::string("with a NUL\0", 11) + " and Arabic \xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7, no final newline",
    };
    auto runner = make_posix_runner();
    for (const std::string& input : cases) {
        Command c;
        c.program = "cat";
        c.stdin_data = input;
        CommandResult r = runner->run(c);
        EXPECT_TRUE(r.ok()) << r.failure_text();
        EXPECT_EQ(r.out, input);
    }
}

TEST(PosixRunner, StartFailureIsKeptApartFromExitStatus) {
    struct Case {
        std::string program;
        std::vector<std::string> args;
        bool started;
        int exit_code;
    };
    const Case cases[] = {
        {"sh", {"-c", "exit 3"}, true, 3},
        {"sh", {"-c", "echo failing >&2; exit 1"}, true, 1},
        {"sh", {"-c", "kill -9 $$"}, true, 128 + SIGKILL},
        {"zorv-no-such-program-4711", {}, false, -1},
        {"/nonexistent/folder/tool", {}, false, -1},
        {"/", {}, false, -1},  // a folder: cannot be executed
        {"", {}, false, -1},
        {"sh", {"-c", std::string("echo a\0b", 8)}, false, -1},  // an argument cannot hold NUL
    };
    auto runner = make_posix_runner();
    for (const Case& tc : cases) {
        Command c;
        c.program = tc.program;
        c.args = tc.args;
        CommandResult r = runner->run(c);
        SCOPED_TRACE(tc.program);
        EXPECT_EQ(r.started, tc.started);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, tc.exit_code);
        EXPECT_EQ(r.start_error.empty(), tc.started) << r.start_error;
        EXPECT_FALSE(r.ok());
    }
    CommandResult missing = runner->run(cmd("zorv-no-such-program-4711"));
    EXPECT_NE(missing.start_error.find("zorv-no-such-program-4711"), std::string::npos) << missing.start_error;
    CommandResult err = runner->run(sh("echo failing >&2; exit 1"));
    EXPECT_EQ(err.err, "failing\n");
}

TEST(PosixRunner, TimeOutEndsTheChildAndItsChildren) {
    // The shell ignores SIGTERM, starts a grandchild, reports its pid and waits.
    Command c = sh("trap '' TERM; sleep 100 & echo $!; wait");
    c.timeout_s = 0.5;
    CommandResult r = make_posix_runner()->run(c);
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.timed_out);
    EXPECT_FALSE(r.ok());
    pid_t grandchild = static_cast<pid_t>(std::atoi(r.out.c_str()));
    ASSERT_GT(grandchild, 0) << "output read before the time-out is kept: '" << r.out << "'";
    EXPECT_TRUE(eventually([&] { return process_dead(grandchild); })) << "grandchild " << grandchild << " survived";
    if (!process_dead(grandchild)) ::kill(grandchild, SIGKILL);
}

// A child that closes its output early and lives on is waited for only until
// the deadline; one that exits at once is reaped with its status.
TEST(PosixRunner, WaitForTheExitKeepsTheDeadline) {
    Command lingering = sh("exec >&- 2>&-; sleep 5");
    lingering.timeout_s = 0.3;
    CommandResult r = make_posix_runner()->run(lingering);
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.timed_out) << "the child's 5 s sleep was waited for";

    Command quick = sh("exec >&- 2>&-; exit 7");
    quick.timeout_s = 30;
    CommandResult q = make_posix_runner()->run(quick);
    EXPECT_FALSE(q.timed_out);
    EXPECT_EQ(q.exit_code, 7);
}

TEST(PosixRunner, LargeOutputOnBothStreamsAndLargeInputDoNotDeadlock) {
    // While cat echoes the input, 8 MB go to stderr at the same time; then
    // 4 MB more to stdout. Writing all input before reading would block both
    // sides as soon as a pipe buffer fills.
    const size_t kIn = 4u << 20, kMore = 4u << 20, kErr = 8u << 20;
    std::string input(kIn, '\0');
    for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>('a' + i % 26);
    Command c = sh("head -c " + std::to_string(kErr) + " /dev/zero | tr '\\0' e >&2 & cat; head -c " +
                   std::to_string(kMore) + " /dev/zero | tr '\\0' o; wait");
    c.stdin_data = input;
    c.timeout_s = 120;  // turns a deadlock into a failure instead of a hang
    CommandResult r = make_posix_runner()->run(c);
    ASSERT_TRUE(r.ok()) << r.failure_text();
    ASSERT_EQ(r.out.size(), kIn + kMore);
    EXPECT_TRUE(r.out.compare(0, kIn, input) == 0);
    EXPECT_EQ(r.out.find_first_not_of('o', kIn), std::string::npos);
    ASSERT_EQ(r.err.size(), kErr);
    EXPECT_EQ(r.err.find_first_not_of('e'), std::string::npos);
}

TEST(PosixRunner, ChildThatStopsReadingDoesNotHurtUs) {
    // The child closes stdin at once: the rest of the input hits a closed
    // pipe (EPIPE, and a SIGPIPE that must not kill the test process).
    Command c = sh("exec 0<&-; echo done");
    c.stdin_data = std::string(4u << 20, 'x');
    CommandResult r = make_posix_runner()->run(c);
    EXPECT_TRUE(r.ok()) << r.failure_text();
    EXPECT_EQ(r.out, "done\n");
}

TEST(PosixRunner, WithoutCaptureAndInputTheStdioIsTheNullDevice) {
    TempDir dir;
    fs::path report = dir / "fds";
    // $(...) runs in a subshell; $$ is still the shell itself, whose stdio is
    // what the runner gave it.
    Command c = sh("echo to-out; echo to-err >&2; l=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); "
                   "echo \"$l\" > \"$0\"");
    c.args.push_back(report.string());
    c.capture = false;
    CommandResult r = make_posix_runner()->run(c);
    EXPECT_TRUE(r.ok()) << r.failure_text();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_text(report), "/dev/null\n/dev/null\n/dev/null\n");
}

TEST(PosixRunner, DescriptorsOpenedWithoutCloseOnExecDoNotReachTheChild) {
    // Some library in the process opened a descriptor without O_CLOEXEC.
    int stray = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 3);
    std::string probe = "test -e /proc/self/fd/" + std::to_string(stray) + " && echo leaked || echo clean";
    CommandResult r = make_posix_runner()->run(sh(probe));
    ::close(stray);
    EXPECT_TRUE(r.ok()) << r.failure_text();
    EXPECT_EQ(r.out, "clean\n");
}

// The child starts with no signal blocked and SIGPIPE at its default, even
// when the starting thread blocks signals and the process ignores SIGPIPE
// and catches others.
TEST(PosixRunner, ChildStartsWithACleanSignalState) {
    struct sigaction catch_usr2 {}, old_usr2 {}, ignore_pipe {}, old_pipe {};
    catch_usr2.sa_handler = [](int) {};
    ::sigaction(SIGUSR2, &catch_usr2, &old_usr2);
    ignore_pipe.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore_pipe, &old_pipe);
    sigset_t usr1, old_mask;
    ::sigemptyset(&usr1);
    ::sigaddset(&usr1, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &usr1, &old_mask);
    CommandResult r = make_posix_runner()->run(cmd("grep", {"-E", "^Sig(Blk|Ign|Cgt):", "/proc/self/status"}));
    ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    ::sigaction(SIGPIPE, &old_pipe, nullptr);
    ::sigaction(SIGUSR2, &old_usr2, nullptr);
    ASSERT_TRUE(r.ok()) << r.failure_text();
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        const unsigned long long mask = std::stoull(line.substr(line.find(':') + 1), nullptr, 16);
        SCOPED_TRACE(line);
        const std::string field = line.substr(0, line.find(':'));
        const unsigned long long unwanted =
            field == "SigBlk" ? ~0ull : field == "SigIgn" ? 1ull << (SIGPIPE - 1) : 1ull << (SIGUSR2 - 1);
        EXPECT_EQ(mask & unwanted, 0u);
    }
}

// Children started from several threads at once each get their own
// arguments and output (they share the starting thread's memory until they
// exec).
TEST(PosixRunner, ConcurrentStartsFromManyThreadsStayApart) {
    auto runner = make_posix_runner();
    constexpr int kThreads = 8, kRuns = 25;
    std::vector<std::thread> threads;
    std::vector<int> wrong(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRuns; ++i) {
                const std::string word = "t" + std::to_string(t) + "-" + std::to_string(i);
                CommandResult r = runner->run(cmd("echo", {word}));
                if (!r.ok() || r.out != word + "\n") ++wrong[t];
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

TEST(PosixRunner, DetachedChildIsNotOursAndHasNullStdio) {
    TempDir dir;
    fs::path report = dir / "detached";
    Command c = sh(
        "read -r s < /proc/self/stat; l=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); "
        "printf '%s\\n%s\\n' \"$s\" \"$l\" > \"$0.tmp\"; mv \"$0.tmp\" \"$0\"");
    c.args.push_back(report.string());
    std::string error;
    ASSERT_TRUE(make_posix_runner()->start_detached(c, &error)) << error;
    ASSERT_TRUE(eventually([&] { return fs::exists(report); }));

    std::istringstream lines(read_text(report));
    std::string stat;
    std::getline(lines, stat);
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    char state = 0;
    pid_t ppid = 0, pgrp = 0, session = 0;
    fields >> state >> ppid >> pgrp >> session;
    EXPECT_NE(ppid, ::getpid()) << "the detached child must not be a child of ours";
    EXPECT_NE(session, ::getsid(0)) << "the detached child must run in a session of its own";
    std::string rest((std::istreambuf_iterator<char>(lines)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rest, "/dev/null\n/dev/null\n/dev/null\n");
}

TEST(PosixRunner, DetachedStartReportsFailures) {
    auto runner = make_posix_runner();
    std::string error;
    EXPECT_FALSE(runner->start_detached(cmd("zorv-no-such-program-4711"), &error));
    EXPECT_NE(error.find("zorv-no-such-program-4711"), std::string::npos) << error;

    Command with_input = sh("cat");
    with_input.stdin_data = "lost";
    error.clear();
    EXPECT_FALSE(runner->start_detached(with_input, &error)) << "input would be silently dropped";
    EXPECT_FALSE(error.empty());
}

class SystemRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(fake_) << "#!/bin/sh\nprintf '[%s]' \"$@\"\ncat\n";
        fs::permissions(fake_, fs::perms::owner_all);
    }

    TempDir dir_;
    const fs::path fake_ = dir_ / "fake-winsim";
    test::ScopedEnv winsim_env_{"ZORV_WINSIM", fake_.string()};
};

TEST_F(SystemRunnerTest, WindowsToolNamesRunTheSandboxTool) {
    struct Case {
        Command command;
        std::string out;
    };
    Command interpreted = ps_interpreter_command("Get-LocalUser | Select-Object Name");
    Command with_input = cmd("powershell", {"-Command", "x"});
    with_input.stdin_data = "secret-on-stdin";
    const Case cases[] = {
        {cmd("powershell", {"-NoProfile", "-Command", "Write-Output 'a b'"}),
         "[powershell][-NoProfile][-Command][Write-Output 'a b']"},
        {cmd("TaskList.exe", {"/FO", "CSV", "/NH"}), "[tasklist][/FO][CSV][/NH]"},
        {cmd("REG", {"query", "HKLM\\SOFTWARE"}), "[reg][query][HKLM\\SOFTWARE]"},
        {cmd("explorer.exe", {"C:\\Users\\\xd8\xb9\xd9\x84\xd9\x8a"}),
         "[explorer][C:\\Users\\\xd8\xb9\xd9\x84\xd9\x8a]"},
        {cmd("ICACLS.EXE", {}), "[icacls]"},
        // The full system paths the program uses map like the bare names.
        {cmd(system_tool_path("tasklist.exe"), {"/NH"}), "[tasklist][/NH]"},
        {cmd(system_tool_path("explorer.exe"), {"C:\\"}), "[explorer][C:\\]"},
        {cmd("c:\\windows\\SYSTEM32\\Reg.exe", {}), "[reg]"},
        // Any other program by its drive path: an installed program of the sandbox.
        {cmd("C:\\Program Files (x86)\\Jagex Launcher\\JagexLauncher.exe", {"a b"}),
         "[run][C:\\Program Files (x86)\\Jagex Launcher\\JagexLauncher.exe][a b]"},
        // The UTF-8 console is a Windows matter too.
        {with_utf8_console(system_tool_command("tasklist.exe", {"/NH"})), "[tasklist][/NH]"},
        // The interpreter form is a Windows matter: the arguments pass unchanged.
        {interpreted, "[powershell][-NoProfile][-Command][Get-LocalUser | Select-Object Name]"},
        {with_input, "[powershell][-Command][x]secret-on-stdin"},
        // Not a Windows tool: run as given, through PATH.
        {cmd("printf", {"%s-%s", "a", "b"}), "a-b"},
    };
    auto runner = make_system_runner();
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.command.program);
        CommandResult r = runner->run(tc.command);
        EXPECT_TRUE(r.ok()) << r.failure_text();
        EXPECT_EQ(r.out, tc.out);
    }
}

TEST_F(SystemRunnerTest, OtherNamesAreNotMapped) {
    auto runner = make_system_runner();
    for (const char* program : {"powershellx", "notepad.exe", "tasklist.ex", "C:\\Users\\x\\powershell.exe",
                                "C:\\Windows\\tasklist.exe", "C:\\Windows\\System32\\explorer.exe",
                                "C:\\Windows\\System32\\powershell.exe", ".\\reg.exe", "C:\\Windows\\System32\\reg"}) {
        CommandResult r = runner->run(cmd(program));
        EXPECT_FALSE(r.started) << program << " must not reach the sandbox tool: " << r.out;
    }
}

TEST_F(SystemRunnerTest, DetachedStartIsMappedToo) {
    fs::path marker = dir_ / "marker";
    std::ofstream(fake_) << "#!/bin/sh\nprintf '[%s]' \"$@\" > \"" << marker.string() << "\"\n";
    std::string error;
    ASSERT_TRUE(make_system_runner()->start_detached(
        cmd("powershell", {"-NoProfile", "-Command", "Start-Sleep 1"}), &error))
        << error;
    ASSERT_TRUE(eventually([&] { return read_text(marker).ends_with("]"); }));
    EXPECT_EQ(read_text(marker), "[powershell][-NoProfile][-Command][Start-Sleep 1]");
}

TEST(WindowsCommandLine, QuoteWindowsArg) {
    const std::string arabic = "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7";  // a word in Arabic
    struct Case {
        std::string arg, quoted;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"plain", "plain"},
        {"two words", "\"two words\""},
        {"tab\there", "\"tab\there\""},
        {"line\nbreak", "\"line\nbreak\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"\"", "\"\\\"\""},
        {"C:\\path\\", "C:\\path\\"},                       // no quotes needed: backslashes are literal
        {"C:\\my path\\", "\"C:\\my path\\\\\""},           // trailing backslash doubled before the quote
        {"C:\\my path\\\\", "\"C:\\my path\\\\\\\\\""},     // two become four
        {"a\\\"b", "\"a\\\\\\\"b\""},                       // backslash before a quote: 2n+1
        {"a\\\\b c", "\"a\\\\b c\""},                       // backslashes not before a quote stay
        {"O'Brien", "O'Brien"},
        {arabic, arabic},
        {arabic + " " + arabic, "\"" + arabic + " " + arabic + "\""},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.arg);
        std::string q = quote_windows_arg(tc.arg);
        EXPECT_EQ(q, tc.quoted);
        EXPECT_EQ(parse_windows_args(q), std::vector<std::string>{tc.arg});
    }
}

TEST(WindowsCommandLine, CommandLineJoinsQuotedArguments) {
    std::vector<std::string> args = {"/FI", "USERNAME eq O'Brien", "", "C:\\x y\\"};
    auto line = windows_command_line("tasklist", args);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "tasklist /FI \"USERNAME eq O'Brien\" \"\" \"C:\\x y\\\\\"");
    EXPECT_EQ(parse_windows_args(line->substr(line->find(' '))), args);

    EXPECT_EQ(windows_command_line("C:\\Program Files\\x.exe", {"a"}), "\"C:\\Program Files\\x.exe\" a");

    std::string error;
    EXPECT_FALSE(windows_command_line("bad\"name", {}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(windows_command_line("", {}));
    EXPECT_FALSE(windows_command_line("reg", {std::string("a\0b", 3)}));
}

TEST(WindowsCommandLine, Utf8ConsoleLineSwitchesTheCodePageFirst) {
    const std::string chcp = "C:\\Windows\\System32\\chcp.com";
    auto line = utf8_console_command_line(chcp, "C:\\Windows\\System32\\tasklist.exe", {"/FO", "CSV", "/V"});
    ASSERT_TRUE(line);
    EXPECT_EQ(*line,
              "cmd.exe /d /s /c \"C:\\Windows\\System32\\chcp.com 65001 >nul & "
              "C:\\Windows\\System32\\tasklist.exe /FO CSV /V\"");
    // Special characters stay quoted; what the interpreter cannot carry is refused.
    line = utf8_console_command_line(chcp, "tool", {"a & b"});
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "cmd.exe /d /s /c \"" + chcp + " 65001 >nul & tool \"a & b\"\"");
    std::string error;
    EXPECT_FALSE(utf8_console_command_line(chcp, "tool", {"100%"}, &error));
    EXPECT_FALSE(error.empty());
}

TEST(WindowsCommandLine, InterpreterLineKeepsSpecialCharactersQuoted) {
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string line;  // empty: refused
    };
    const Case cases[] = {
        {"powershell", {"-Command", "Get-LocalUser | ConvertTo-Json"},
         "cmd.exe /d /s /c \"powershell -Command \"Get-LocalUser | ConvertTo-Json\"\""},
        {"powershell", {"-NoProfile", "-Command", "$a = 'x & y'; $a"},
         "cmd.exe /d /s /c \"powershell -NoProfile -Command \"$a = 'x & y'; $a\"\""},
        {"tool", {"a&b", "c>d", "C:\\dir\\"}, "cmd.exe /d /s /c \"tool \"a&b\" \"c>d\" C:\\dir\\\""},
        {"tool", {"with space\\"}, "cmd.exe /d /s /c \"tool \"with space\\\\\"\""},
        {"tool", {""}, "cmd.exe /d /s /c \"tool \"\"\""},
        {"my tool", {"x"}, "cmd.exe /d /s /c \"\"my tool\" x\""},
        {"tool", {"say \"hi\""}, ""},
        {"tool", {"%PATH%"}, ""},
        {"tool", {"two\nlines"}, ""},
        {"tool", {std::string("nul\0", 4)}, ""},
        {"to%ol", {}, ""},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.line);
        std::string error;
        auto line = interpreter_command_line(tc.program, tc.args, &error);
        if (tc.line.empty()) {
            EXPECT_FALSE(line) << *line;
            EXPECT_FALSE(error.empty());
        } else {
            ASSERT_TRUE(line) << error;
            EXPECT_EQ(*line, tc.line);
        }
    }
}

TEST(Utf8Repair, InvalidBytesBecomeReplacementCharacters) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"", ""},
        {"plain ASCII", "plain ASCII"},
        {"\xd8\xb9\xd9\x84\xd9\x8a \xE2\x80\x99 \xF0\x9F\x98\x80", "\xd8\xb9\xd9\x84\xd9\x8a \xE2\x80\x99 \xF0\x9F\x98\x80"},
        {"caf\xE9!", "caf" + fffd + "!"},                     // a Latin-1 byte
        {"\x80x", fffd + "x"},                                // stray continuation byte
        {"\xC0\xAF", fffd + fffd},                            // overlong '/'
        {"\xE0\x80\xAF", fffd + fffd + fffd},                 // overlong three-byte form
        {"\xED\xA0\x80", fffd + fffd + fffd},                 // a UTF-16 surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},      // above U+10FFFF
        {"end\xE2\x80", "end" + fffd + fffd},                 // truncated at the end
        {"\xE2\x80" "A", fffd + fffd + "A"},                  // truncated before ASCII
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& tc : cases) EXPECT_EQ(repair_utf8(tc.in), tc.out);
}

}  // namespace
}  // namespace zorv
