// Reading PowerShell's answer to the start-up self-check, and what the
// account commands say when it cannot serve them.
#include "accounts/powershell_check.h"

#include <gtest/gtest.h>

#include "support/fake_runner.h"

namespace zorv {
namespace {

using test::FakeRunner;

TEST(ReadSelfCheck, EachAnswerGivesItsState) {
    struct Case {
        const char* what;
        CommandResult result;
        PowerShellState state;
        const char* version;
        const char* mode;
    };
    const Case cases[] = {
        {"Windows PowerShell 5.1", FakeRunner::ok("5.1.19041.4894|FullLanguage\r\n"), PowerShellState::Ready,
         "5.1.19041.4894", "FullLanguage"},
        {"held by policy", FakeRunner::ok("5.1.22621.2506|ConstrainedLanguage\r\n"), PowerShellState::Constrained,
         "5.1.22621.2506", "ConstrainedLanguage"},
        {"no language at all", FakeRunner::ok("5.1.1|NoLanguage"), PowerShellState::Constrained, "5.1.1",
         "NoLanguage"},
        {"printed nothing, exit 0 (Wine)", FakeRunner::ok(""), PowerShellState::NoAnswer, "", ""},
        {"only blanks", FakeRunner::ok(" \r\n"), PowerShellState::NoAnswer, "", ""},
        {"something else", FakeRunner::ok("Hello"), PowerShellState::NoAnswer, "", ""},
        {"no version", FakeRunner::ok("|FullLanguage"), PowerShellState::NoAnswer, "", ""},
        {"two lines", FakeRunner::ok("warning\r\n5.1|FullLanguage"), PowerShellState::NoAnswer, "", ""},
        {"failed", FakeRunner::fail(1, "blocked by group policy"), PowerShellState::NoAnswer, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PowerShellReport r = read_self_check(c.result);
        EXPECT_EQ(r.state, c.state);
        EXPECT_EQ(r.version, c.version);
        EXPECT_EQ(r.language_mode, c.mode);
    }
}

TEST(PowerShellRefusal, NoAnswerAndConstrainedRefuseWithOneClearLine) {
    const PowerShellReport silent = read_self_check(FakeRunner::ok(""));
    ASSERT_TRUE(powershell_refusal(silent));
    EXPECT_EQ(*self_check_log_line(silent),
              "[ERROR] PowerShell did not answer (it printed nothing): accounts cannot be listed, created, removed or "
              "renamed.\n");
    const PowerShellReport failed = read_self_check(FakeRunner::fail(1, ""));
    EXPECT_EQ(self_check_log_line(failed)->rfind("[ERROR] PowerShell did not answer (exit status 1)", 0), 0u);

    const PowerShellReport held = read_self_check(FakeRunner::ok("5.1.1|ConstrainedLanguage"));
    const std::string line = *self_check_log_line(held);
    EXPECT_EQ(line.rfind("[ERROR] PowerShell 5.1.1 runs in Constrained Language Mode", 0), 0u) << line;
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find('\n'), line.size() - 1);  // one line
}

TEST(PowerShellRefusal, ReadyOrNotYetCheckedLetsTheCommandsRun) {
    EXPECT_EQ(powershell_refusal(read_self_check(FakeRunner::ok("5.1.1|FullLanguage"))), std::nullopt);
    EXPECT_EQ(self_check_log_line(read_self_check(FakeRunner::ok("7.6.9|FullLanguage"))), std::nullopt);
    PowerShellGate gate;
    EXPECT_EQ(gate.refusal(), std::nullopt);  // before the check has answered
    gate.set(read_self_check(FakeRunner::ok("")));
    ASSERT_TRUE(gate.refusal());
    EXPECT_EQ(gate.refusal()->rfind("PowerShell did not answer", 0), 0u);
}

TEST(CheckPowerShell, AsksOnceHiddenWithItsOwnScript) {
    FakeRunner r([](const Command&) { return FakeRunner::ok("5.1.1|FullLanguage"); });
    EXPECT_EQ(check_powershell(r).state, PowerShellState::Ready);
    ASSERT_EQ(r.commands.size(), 1u);
    ASSERT_TRUE(r.commands[0].timeout_s);  // a PowerShell that hangs is no answer
    EXPECT_GT(*r.commands[0].timeout_s, 0);
}

}  // namespace
}  // namespace zorv
