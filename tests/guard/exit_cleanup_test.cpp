#include "guard/exit_cleanup.h"

#include <gtest/gtest.h>

#include "core/system_tools.h"
#include "support/fake_runner.h"
#include "support/packaged_assets.h"
#include "support/temp_dir.h"

namespace zorv {
namespace {

// The values come first, each on a line of its own, then the packaged text
// unchanged.
TEST(ExitCleanup, TheScriptSetsItsValuesBeforeThePackagedText) {
    const std::string body = test::exit_cleanup_body();
    ASSERT_NE(body.find("Start-Sleep -Milliseconds $interval_ms"), std::string::npos);
    const std::string script = exit_cleanup_script_in("D:\\WINNT", body, 300, 250);
    EXPECT_EQ(script, "$seconds=300\n$interval_ms=250\n$tasklist='D:\\WINNT\\System32\\tasklist.exe'\n"
                      "$taskkill='D:\\WINNT\\System32\\taskkill.exe'\n" + body);
}

TEST(ExitCleanup, StartsDetachedHiddenWithItsOutputDropped) {
    test::FakeRunner runner;
    ASSERT_TRUE(spawn_detached_cleanup(runner, test::source_asset_dirs(), 300, 300).ok());
    ASSERT_EQ(runner.detached.size(), 1u);
    const Command& c = runner.detached[0];
    EXPECT_FALSE(c.capture);
    EXPECT_TRUE(c.no_window);
    EXPECT_EQ(c.program, system_tool_path("powershell.exe"));
    EXPECT_NE(test::script_of(c).find(exit_cleanup_script(test::exit_cleanup_body(), 300, 300)), std::string::npos);
}

// A package without the script starts nothing and says which file it missed.
TEST(ExitCleanup, AMissingPackagedScriptIsAFailureThatStartsNothing) {
    test::TempDir tmp;
    test::FakeRunner runner;
    Status s = spawn_detached_cleanup(runner, PackageDirs{tmp.path().string(), ""});
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.error().find(kExitCleanupScriptName), std::string::npos) << s.error();
    EXPECT_TRUE(runner.detached.empty());
    EXPECT_FALSE(spawn_detached_cleanup(runner, PackageDirs{}).ok());
    EXPECT_TRUE(runner.detached.empty());
}

}  // namespace
}  // namespace zorv
