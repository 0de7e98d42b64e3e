/*
 * Pins the attrib and icacls commands that close a profile folder to other users: their order,
 * their arguments and the names for which none are built. profile_lockdown_commands only builds
 * the list, so its tests need no runner. hide_profile_folder runs that list, and is tested with a
 * fake runner on a sandbox drive where the profile folder has to exist first.
 */
#include "launch/profile_lockdown.h"

#include <stdlib.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "accounts/account_list.h"
#include "platform/command_runner.h"
#include "platform/text.h"
#include "core/system_tools.h"
#include "support/fake_runner.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace zorv {
namespace {

using Args = std::vector<std::string>;

// Environment variables for one test.
using Env = test::ScopedEnv;

TEST(ProfileLockdown, CommandsInOrderWithSeparateArguments) {
    auto cmds = profile_lockdown_commands("skiller01", "Admin");
    ASSERT_EQ(cmds.size(), 5u);
    const std::string f = "C:\\Users\\skiller01";
    EXPECT_EQ(cmds[0].program, "C:\\Windows\\System32\\attrib.exe");
    EXPECT_EQ(cmds[0].args, (Args{"+h", "+s", f}));
    EXPECT_EQ(cmds[1].program, "C:\\Windows\\System32\\icacls.exe");
    // Drops the entries inherited from C:\Users; the next command then grants access by name.
    EXPECT_EQ(cmds[1].args, (Args{f, "/inheritance:r"}));
    // (OI)(CI) passes the full access F on to files and subfolders, and S-1-5-18 is the Local
    // System account.
    EXPECT_EQ(cmds[2].args, (Args{f, "/grant:r", "skiller01:(OI)(CI)F", "Admin:(OI)(CI)F", "*S-1-5-18:(OI)(CI)F"}));
    // Groups by SID: "Users" and "Everyone" have other names on other languages' Windows.
    EXPECT_EQ(cmds[3].args, (Args{f, "/remove:g", "*S-1-5-32-545"}));
    EXPECT_EQ(cmds[4].args, (Args{f, "/remove:g", "*S-1-1-0"}));
    for (const Command& c : cmds) {
        EXPECT_TRUE(c.no_window);
        EXPECT_FALSE(c.capture);
        // Without an interpreter in between, characters such as $ or ` in a name reach the tool
        // unchanged.
        EXPECT_FALSE(c.via_interpreter);
        EXPECT_FALSE(c.timeout_s);
    }
}

TEST(ProfileLockdown, OwnerGrantRules) {
    // An empty grant means that no commands at all are expected for that name.
    struct Case {
        const char* user;
        const char* owner;
        Args grant;
    } cases[] = {
        {"skiller01", "SKILLER01", {"skiller01:(OI)(CI)F", "*S-1-5-18:(OI)(CI)F"}},  // same name, other case
        {"skiller01", "", {"skiller01:(OI)(CI)F", "*S-1-5-18:(OI)(CI)F"}},           // USERNAME unset
        {" Bank Mule ", "Admin", {"Bank Mule:(OI)(CI)F", "Admin:(OI)(CI)F", "*S-1-5-18:(OI)(CI)F"}},
        {"ÄNNE", "änne", {"ÄNNE:(OI)(CI)F", "*S-1-5-18:(OI)(CI)F"}},
        {"o'brien$`;\"x", "Admin", {}},  // a double quote cannot be in a folder name
        {"o'brien$`;", "Admin", {"o'brien$`;:(OI)(CI)F", "Admin:(OI)(CI)F", "*S-1-5-18:(OI)(CI)F"}},
    };
    for (const Case& c : cases) {
        auto cmds = profile_lockdown_commands(c.user, c.owner);
        if (c.grant.empty()) {
            EXPECT_TRUE(cmds.empty()) << c.user;
            continue;
        }
        ASSERT_EQ(cmds.size(), 5u) << c.user;
        Args want = {std::string("C:\\Users\\") + c.user, "/grant:r"};
        want.insert(want.end(), c.grant.begin(), c.grant.end());
        EXPECT_EQ(cmds[2].args, want) << c.user;  // the folder from the name as passed
    }
}

TEST(ProfileLockdown, NamesThatWouldPointElsewhereLockNothing) {
    for (const char* bad : {"", ".", "..", " ", "...", ". .", "..\\Admin", "a/b", "C:", "x\\..", "*", "a?", "a|b",
                            "tab\there"})
        EXPECT_TRUE(profile_lockdown_commands(bad, "Admin").empty()) << bad;
    // Dots and spaces are refused only when they make up the whole name, and letters of other
    // scripts are accepted.
    for (const char* good : {"a.b", ".hidden", "Bank Mule", "مستخدم"})
        EXPECT_EQ(profile_lockdown_commands(good, "Admin").size(), 5u) << good;
}

TEST(ProfileLockdown, CurrentWindowsUserIsTrimmedUsername) {
    {
        Env e("USERNAME", "  Admin \t");
        EXPECT_EQ(current_windows_user(), "Admin");
    }
    // nullptr leaves the variable unset, which is a different case from a name made of blanks.
    Env e("USERNAME", nullptr);
#ifdef _WIN32
    EXPECT_EQ(current_windows_user(), "");
#else
    // Off Windows the program runs as the sandbox's administrator, whose
    // USERNAME a real Windows would have set.
    const std::string name = current_windows_user();
    ASSERT_FALSE(name.empty());
    auto runner = make_system_runner();
    // The name is lowered before the lookup, since Windows account names ignore case.
    EXPECT_EQ(get_admin_users(*runner).count(to_lower(name)), 1u) << name;
#endif
}

// dir comes first because sb reads its path while the struct is being built.
struct Sandbox {
    test::TempDir dir;
    Env sb{"ZORV_SANDBOX", dir.str().c_str()};
    Env user{"USERNAME", "Admin"};
    void make_profile(const std::string& name) { std::filesystem::create_directories(dir.path() / "C" / "Users" / name); }
};

TEST(ProfileLockdown, MissingFolderRunsNothing) {
    Sandbox s;
    test::FakeRunner r([](const Command&) { return test::FakeRunner::ok(""); });
    // Neither name has a folder, as make_profile is not called; ".." would also get an empty
    // command list.
    hide_profile_folder(r, "nobody");
    hide_profile_folder(r, "..");
    EXPECT_TRUE(r.commands.empty());
}

TEST(ProfileLockdown, ExitCodesAreNotReadButAFailedStartStops) {
    Sandbox s;
    s.make_profile("skiller01");
    test::FakeRunner nonzero([](const Command&) { return test::FakeRunner::fail(5, "Access is denied."); });
    hide_profile_folder(nonzero, "skiller01");
    // Each command fails with code 5, yet all five run.
    EXPECT_EQ(nonzero.commands.size(), 5u);

    int n = 0;
    test::FakeRunner broken([&](const Command&) {
        CommandResult r;
        // n counts the calls: 1 and 2 start, 3 does not. The runner records the failed attempt
        // too, hence three commands below and not two.
        r.started = ++n < 3;  // the third command cannot be started
        return r;
    });
    hide_profile_folder(broken, "skiller01");
    EXPECT_EQ(broken.commands.size(), 3u);
}

}  // namespace
}  // namespace zorv
