// The start-up self-check as the sandbox answers it: the PowerShell that
// runs the scripts and its language mode, and the two faults that stand for a
// PC where PowerShell cannot serve (no answer, Constrained Language Mode).
#include "accounts/account_list.h"
#include "accounts/create_account.h"
#include "accounts/powershell_check.h"
#include "winsim_fixture.h"

namespace {

using winsim_test::WinsimTest;

// Hands the program's commands to the fixture's winsim.
class FixtureRunner : public zorv::CommandRunner {
public:
    explicit FixtureRunner(std::function<zorv::CommandResult(const zorv::Command&)> run) : run_(std::move(run)) {}
    zorv::CommandResult run(const zorv::Command& c) override { return run_(c); }
    bool start_detached(const zorv::Command&, std::string*) override { return false; }

private:
    std::function<zorv::CommandResult(const zorv::Command&)> run_;
};

class WinsimSelfCheck : public WinsimTest {
protected:
    zorv::PowerShellReport self_check() { return zorv::read_self_check(run(zorv::powershell_self_check_command())); }
};

TEST_F(WinsimSelfCheck, PowerShellAnswersWithItsVersionInFullLanguage) {
    const zorv::PowerShellReport r = self_check();
    EXPECT_EQ(r.state, zorv::PowerShellState::Ready) << r.detail;
    EXPECT_EQ(r.language_mode, "FullLanguage");
    EXPECT_EQ(r.version.rfind(winsim_test::real_powershell() ? ZORV_PWSH_VERSION : "5.1.", 0), 0u) << r.version;
}

TEST_F(WinsimSelfCheck, ConstrainedLanguageIsReportedAsSuch) {
    ASSERT_EQ(winsim({"fault", "set", "constrained-language"}).exit_code, 0);
    const zorv::PowerShellReport r = self_check();
    EXPECT_EQ(r.state, zorv::PowerShellState::Constrained);
    EXPECT_EQ(r.language_mode, "ConstrainedLanguage");
    ASSERT_TRUE(zorv::powershell_refusal(r));
}

// PowerShell that prints nothing and exits 0: the check, the listing and the
// creation all see no answer, and nothing is made.
TEST_F(WinsimSelfCheck, ASilentPowerShellIsNoAnswerEverywhere) {
    ASSERT_EQ(winsim({"fault", "set", "powershell-silent"}).exit_code, 0);
    EXPECT_EQ(self_check().state, zorv::PowerShellState::NoAnswer);
    zorv::CommandResult created = run(zorv::create_user_command("Plain Test", "pw"));
    EXPECT_EQ(created.exit_code, 0);
    EXPECT_EQ(created.out, "");
    FixtureRunner runner([this](const zorv::Command& c) { return run(c); });
    EXPECT_EQ(zorv::list_users(runner).error(), zorv::kPowerShellNoAnswer);
    ASSERT_EQ(winsim({"fault", "clear"}).exit_code, 0);
    const auto users = state()["users"];
    for (const auto& u : users) EXPECT_NE(u["name"], "Plain Test");
}

}  // namespace
