// Account creation and provisioning as the sandbox answers them: the user,
// its group, the sign-in hiding value, the warm-up, the installer stand-in and
// the profile-folder lookup.
#include <filesystem>
#include <fstream>

#include "accounts/create_account.h"
#include "launch/provisioning.h"
#include "launch/runelite_install.h"
#include "platform/win_paths.h"
#include "core/ps_command.h"
#include "core/system_tools.h"
#include "winsim_fixture.h"

namespace {

namespace fs = std::filesystem;
using winsim_test::WinsimTest;
using winsim_test::ps_lines;
using json = nlohmann::ordered_json;

// Runs the program's account commands against the fixture's sandbox, then reads the sandbox state
// back as JSON to see what changed. Commands built by the program go straight to run(), while
// library functions that want a CommandRunner get a FixtureRunner, which leads to the same place.
// Users, groups and profiles are separate lists in the state, joined by SID, so tests find a user
// first and use its SID for the rest. Installer tests must create the account before they install
// as that user.
const std::string kUserList = zorv::kSignInHidingKey;

// Hands the program's commands to the fixture's winsim, as the system runner does.
class FixtureRunner : public zorv::CommandRunner {
public:
    explicit FixtureRunner(std::function<zorv::CommandResult(const zorv::Command&)> run) : run_(std::move(run)) {}
    zorv::CommandResult run(const zorv::Command& c) override { return run_(c); }
    // Detached starts are refused and the error string is left untouched, so code under test that
    // needs one sees a failure.
    bool start_detached(const zorv::Command&, std::string*) override { return false; }

private:
    std::function<zorv::CommandResult(const zorv::Command&)> run_;
};

class WinsimCreate : public WinsimTest {
protected:
    // The match is exact, including case. The pointer returned points into m, so the caller must
    // keep that JSON in a named variable for as long as it uses the user; nullptr means no such
    // name.
    const json* user(const json& m, const std::string& name) {
        for (const json& u : m["users"])
            if (u["name"] == name) return &u;
        return nullptr;
    }
    // Group members are stored as SIDs, not names. An unknown group gives false, just like a
    // missing member.
    bool in_group(const json& m, const std::string& sid, const std::string& member) {
        for (const json& g : m["groups"])
            if (g["sid"] == sid)
                for (const json& s : g["members"])
                    if (s == member) return true;
        return false;
    }
    // An empty string means that the SID has no profile entry.
    std::string profile_of(const json& m, const std::string& sid) {
        for (const json& p : m["profiles"])
            if (p["sid"] == sid) return p["path"];
        return {};
    }
    void write_standin(const std::string& accepts) {
        std::ofstream(installer(), std::ios::binary)
            << "winsim installer stand-in\nproduct: RuneLite Launcher\naccepts: " << accepts << "\n";
    }
    std::string installer() const { return dir() + "/RuneLiteSetup.exe"; }

    FixtureRunner runner{[this](const zorv::Command& c) { return run(c); }};
};

TEST_F(WinsimCreate, CreatesTheUserInUsersWithItsPasswordUsable) {
    const std::string name = "Zed O'Hara";
    const std::string password = " p'w \"$x` \xD8\xB3 ";
    zorv::CommandResult r = run(zorv::create_user_command(name, password));
    ASSERT_EQ(r.exit_code, 0) << r.err;

    json m = state();
    const json* u = user(m, name);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ((*u)["full_name"], name);
    EXPECT_EQ((*u)["enabled"], true);
    EXPECT_NE((*u)["salt"], "");
    EXPECT_EQ(m.dump().find(password), std::string::npos);  // only the salted hash is kept
    EXPECT_TRUE(in_group(m, "S-1-5-32-545", (*u)["sid"]));
    EXPECT_FALSE(in_group(m, "S-1-5-32-544", (*u)["sid"]));
    EXPECT_EQ(profile_of(m, (*u)["sid"]), "");  // no profile before the first logon

    // A wrong password does not log on; the right one makes the profile.
    zorv::Command warm = zorv::ps_hidden_bypass_command(zorv::warm_profile_script(name));
    warm.stdin_data = zorv::ps_secret_stdin("wrong");
    EXPECT_EQ(run(warm).exit_code, 1) << "the last command, Start-Process, failed";
    EXPECT_EQ(profile_of(state(), (*u)["sid"]), "");
    warm.stdin_data = zorv::ps_secret_stdin(password);
    zorv::CommandResult warmed = run(warm);
    ASSERT_EQ(warmed.exit_code, 0) << warmed.err;
    EXPECT_EQ(profile_of(state(), (*u)["sid"]), "C:\\Users\\" + name);
    EXPECT_TRUE(fs::is_directory(zorv::host_path("C:\\Users\\" + name)));
}

TEST_F(WinsimCreate, NamesWithQuotesAndArabicLettersArriveAsTyped) {
    // The first literal is split after \x99 because the B of Brien is a hex digit and would be
    // taken into the escape. The last name ends in U+2019 and an apostrophe, a mixed pair that
    // PowerShell would merge if it were not escaped.
    const std::string names[] = {"O\xE2\x80\x99" "Brien \xD8\xB9\xD9\x85\xD8\xB1", "it's $a`b (x)", "\xE2\x80\x98x\xE2\x80\x99'"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        zorv::CommandResult r = run(zorv::create_user_command(name, "pw"));
        ASSERT_EQ(r.exit_code, 0) << r.err;
        json m = state();
        const json* u = user(m, name);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ((*u)["full_name"], name);
        ASSERT_EQ(run(zorv::hide_from_sign_in_command(name)).exit_code, 0);
        EXPECT_TRUE(state()["registry"][kUserList].contains(name));
    }
}

// The capitals differ from the seeded skiller01 only in case, so the clash must be found
// regardless of case. Comparing the whole state before and after shows that the failed command
// wrote nothing.
TEST_F(WinsimCreate, AnExistingNameFailsAsNewLocalUserDoes) {
    std::string before = state().dump();
    zorv::CommandResult r = run(zorv::create_user_command("SKILLER01", "pw"));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, ps_lines("New-LocalUser: User SKILLER01 already exists.\r\n"));
    EXPECT_EQ(state().dump(), before);
}

TEST_F(WinsimCreate, RegAddAndDeleteTheHidingValue) {
    zorv::CommandResult r = run(zorv::hide_from_sign_in_command("Zed O'Hara"));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "The operation completed successfully.\r\n");
    // On Windows, a value of 0 under this key, named after the account, hides it from the sign-in
    // screen.
    EXPECT_EQ(state()["registry"][kUserList]["Zed O'Hara"], (json{{"type", "REG_DWORD"}, {"data", 0}}));
    // Overwriting with /f is fine.
    EXPECT_EQ(run(zorv::hide_from_sign_in_command("Zed O'Hara")).exit_code, 0);

    // The hive is spelt in full and the value name is in lower case, yet the delete must find the
    // value added as Zed O'Hara, since registry names ignore case.
    zorv::Command del;
    del.program = zorv::system_tool_path("reg.exe");
    del.args = {"delete", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\SpecialAccounts\\UserList",
                "/v", "zed o'hara", "/f"};
    ASSERT_EQ(run(del).exit_code, 0);
    EXPECT_FALSE(state()["registry"][kUserList].contains("Zed O'Hara"));
    // The same command again now finds nothing to delete, which must be an error and not a silent
    // success.
    r = run(del);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "ERROR: The system was unable to find the specified registry key or value.\r\n");

    zorv::Command bad;
    bad.program = zorv::system_tool_path("reg.exe");
    // /v lacks the value name it must be followed by.
    bad.args = {"add", kUserList, "/v"};
    EXPECT_EQ(run(bad).exit_code, 1);
}

TEST_F(WinsimCreate, InstallerStandInHonoursOnlyItsSwitches) {
    ASSERT_EQ(run(zorv::create_user_command("Zed", "pw")).exit_code, 0);
    write_standin("/silent");
    zorv::InstallResult res = zorv::install_runelite_silent_as_user(runner, "Zed", "pw", installer());
    EXPECT_TRUE(res.ok) << res.diagnostic;
    EXPECT_EQ(res.diagnostic, "OK via: /silent");
    const std::string client = zorv::host_path("C:\\Users\\Zed\\AppData\\Local\\RuneLite\\RuneLite.exe");
    std::ifstream f(client);
    std::string head;
    std::getline(f, head);
    EXPECT_EQ(head, "winsim program stand-in");
}

TEST_F(WinsimCreate, InstallerThatAcceptsNothingOrAWrongPassword) {
    ASSERT_EQ(run(zorv::create_user_command("Zed", "pw")).exit_code, 0);
    // The installer starts and exits with 0 but installs nothing. The result must still be a
    // failure with rc=0 as its diagnostic, so the exit code alone does not count as success.
    write_standin("");
    zorv::InstallResult res = zorv::install_runelite_silent_as_user(runner, "Zed", "pw", installer());
    EXPECT_FALSE(res.ok);
    EXPECT_EQ(res.diagnostic, "rc=0");
    EXPECT_FALSE(zorv::runelite_installed_for_user("Zed"));

    write_standin("/S");
    res = zorv::install_runelite_silent_as_user(runner, "Zed", "not-it", installer());
    EXPECT_FALSE(res.ok);
    // rfind with position 0 tests for a prefix, so whatever follows the message is left unchecked.
    EXPECT_EQ(res.diagnostic.rfind("Start-Process : This command cannot be run due to the error: The user name or "
                                   "password is incorrect.",
                                   0),
              0u)
        << res.diagnostic;
}

TEST_F(WinsimCreate, HomeFolderFollowsTheProfileListAfterARename) {
    edit_state([](json& m) {
        for (json& u : m["users"])
            if (u["name"] == "skiller01") u["name"] = "skiller02";
    });
    EXPECT_EQ(zorv::user_home_dir(runner, "skiller02"), "C:\\Users\\skiller01");
    EXPECT_EQ(zorv::user_home_dir(runner, "nobody"), "C:\\Users\\nobody");
}

}  // namespace
