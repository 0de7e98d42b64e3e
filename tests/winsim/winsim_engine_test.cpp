// Which PowerShell answers the program's scripts: the one the set-up chose
// (scripts/test exports ZORV_POWERSHELL_EXPECTED), and on CI, whose machine
// has the .NET SDK, always real PowerShell, so that the suite cannot pass on
// recognised scripts without saying so.
#include <cstdlib>
#include <filesystem>

#include "winsim_fixture.h"

namespace {

using winsim_test::WinsimTest;

TEST_F(WinsimTest, PowerShellIsTheOneTheSetUpChose) {
    const char* expected = std::getenv("ZORV_POWERSHELL_EXPECTED");
    const char* ci = std::getenv("CI");
    const bool on_ci = ci && std::string(ci) == "true";
    if (!expected && !on_ci) GTEST_SKIP() << "not run by scripts/test: no PowerShell was chosen";
    zorv::CommandResult r = winsim({"ps-engine"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    if (expected) {
        EXPECT_EQ(r.out, "PowerShell: " + std::string(expected) + "\n");
    }
    if (on_ci) {
        EXPECT_EQ(r.out, "PowerShell: " + winsim::pinned_powershell_version() + ", real\n")
            << "CI's machine has the .NET SDK: the scripts must run in real PowerShell";
    }
}

// PowerShells started at the same moment tear a shared multicore JIT
// start-up profile, and one that then reads it dies of SIGSEGV: the
// sandbox's PowerShell neither reads nor writes one.
TEST_F(WinsimTest, PowerShellKeepsNoStartUpProfileThatParallelRunsCouldTear) {
    const std::optional<std::string> pwsh = winsim::real_powershell_path();
    if (!pwsh) GTEST_SKIP() << "scripts are recognised, no PowerShell runs";
    zorv::test::TempDir cache;
    winsim_test::ScopedEnv pwsh_env("ZORV_PWSH", *pwsh);  // found without the cache folder below
    winsim_test::ScopedEnv cache_env("XDG_CACHE_HOME", cache.str());
    zorv::CommandResult r = winsim({"powershell", "-NoProfile", "-NonInteractive", "-Command", "'ran'"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "ran\n");
    EXPECT_FALSE(std::filesystem::exists(cache.str() + "/powershell/StartupProfileData-NonInteractive"));
}

}  // namespace
