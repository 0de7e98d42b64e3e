// Removing and renaming users in the sandbox, the registry tool and the fault
// switches, driven with the commands the program builds.
#include "accounts/account_list.h"
#include "accounts/remove_accounts.h"
#include "accounts/rename_account.h"
#include "accounts/sign_in_hiding.h"
#include "launch/provisioning.h"
#include "core/ps_command.h"
#include "winsim_fixture.h"

namespace {

using winsim_test::WinsimTest;
using winsim_test::ps_lines;
using json = nlohmann::ordered_json;

// Returns a pointer into machine, or null when no user has exactly this name, letter case
// included. The pointer is good only while that json lives unchanged, so keep the state in a
// variable before reading through it.
const json* user_named(const json& machine, const std::string& name) {
    for (const json& u : machine["users"])
        if (u["name"] == name) return &u;
    return nullptr;
}

bool hidden(const json& machine, const std::string& name) {
    // The value's presence counts, whatever its data, and the name must match in letter case. The
    // key itself must exist: operator[] on a const json does not add a missing one, and reading it
    // is undefined.
    return machine["registry"][zorv::kSignInHidingKey].contains(name);
}

TEST_F(WinsimTest, NameListingIsReadByTheRemovalParse) {
    zorv::CommandResult r = run(zorv::ps_interpreter_command(zorv::list_user_names_script()));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    if (!winsim_test::real_powershell()) {  // recognised: as Windows PowerShell 5.1 writes it
        EXPECT_EQ(r.out, "[\r\n    \"Bank Mule\",\r\n    \"main_iron\",\r\n    \"pker_alt\",\r\n    \"skiller01\",\r\n"
                         "    \"tester\"\r\n]\r\n");
    }
    EXPECT_EQ(zorv::parse_user_name_listing(r.out),
              (std::vector<std::string>{"Bank Mule", "main_iron", "pker_alt", "skiller01", "tester"}));
}

TEST_F(WinsimTest, RemovingAUserKeepsItsProfileAndLeavesItsGroups) {
    json before = state();
    // Read before the removal, because afterwards no user entry is left to take the SID from.
    // Groups and profiles refer to the account by this SID.
    const std::string sid = (*user_named(before, "pker_alt"))["sid"];
    // The upper-case name must find the user seeded as "pker_alt".
    zorv::CommandResult r = run(zorv::ps_hidden_bypass_command(zorv::remove_local_user_script("PKER_ALT")));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    json after = state();
    EXPECT_EQ(user_named(after, "pker_alt"), nullptr);
    for (const json& g : after["groups"])
        for (const json& member : g["members"]) EXPECT_NE(member, sid) << g["name"];
    bool profile_kept = false;
    // One matching entry is enough, hence the |= over all profiles. Both the SID and the path must
    // match, so a profile handed to another account would not count.
    for (const json& p : after["profiles"]) profile_kept |= p["sid"] == sid && p["path"] == "C:\\Users\\pker_alt";
    EXPECT_TRUE(profile_kept);

    // Gone now: a second removal fails as Windows would.
    r = run(zorv::ps_hidden_bypass_command(zorv::remove_local_user_script("pker_alt")));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("Remove-LocalUser : User pker_alt was not found."), std::string::npos) << r.err;
}

TEST_F(WinsimTest, RegDeletesAndAddsTheHidingValue) {
    // If the seeded user were not hidden to begin with, the check after the delete would prove
    // nothing.
    ASSERT_TRUE(hidden(state(), "pker_alt"));
    zorv::CommandResult r = run(zorv::reg_delete_hiding_value("pker_alt"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(hidden(state(), "pker_alt"));
    // Deleting a value that is already gone is an error with exit code 1, not a silent success.
    r = run(zorv::reg_delete_hiding_value("pker_alt"));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("unable to find the specified registry key or value"), std::string::npos);

    // Non-ASCII letters, a space and an apostrophe must reach the registry as one unchanged value
    // name.
    r = run(zorv::reg_add_hiding_value("\xD8\xB9\xD9\x84\xD9\x8A O'x"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    json m = state();
    // m is not const, so a missing name would read as null and fail the comparison rather than be
    // undefined. A DWORD of 0 is what hides an account from the sign-in screen.
    EXPECT_EQ(m["registry"][zorv::kSignInHidingKey]["\xD8\xB9\xD9\x84\xD9\x8A O'x"],
              (json{{"type", "REG_DWORD"}, {"data", 0}}));
    // Value and key names match whatever their letter case; the long root name too.
    r = winsim({"reg", "delete",
                "HKEY_LOCAL_MACHINE\\software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\SpecialAccounts\\UserList",
                "/v", "SKILLER01", "/f"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(hidden(state(), "skiller01"));
    // HKXX is no registry root, so the command fails whatever the value name is.
    EXPECT_EQ(winsim({"reg", "delete", "HKXX\\a", "/v", "b", "/f"}).exit_code, 1);
}

TEST_F(WinsimTest, ExistenceCheckSeesDisabledUsersAndAnyLetterCase) {
    // "main*" must answer NOPE although main_iron exists: the name is taken literally, not as a
    // wildcard. Both answers exit with 0, so a caller has to read the output to tell them apart.
    for (auto [name, answer] : std::vector<std::pair<std::string, std::string>>{
             {"OLDACCOUNT", "EXISTS"}, {"bank mule", "EXISTS"}, {"nobody", "NOPE"}, {"main*", "NOPE"}}) {
        zorv::CommandResult r = run(zorv::ps_hidden_bypass_command(zorv::user_exists_script(name)));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, ps_lines(answer + "\r\n")) << name;
    }
}

TEST_F(WinsimTest, RenameKeepsTheSidAndTheOldProfileFolder) {
    json before = state();
    const std::string sid = (*user_named(before, "skiller01"))["sid"];
    zorv::CommandResult r = run(zorv::with_utf8_output(zorv::ps_hidden_bypass_command(zorv::rename_user_script("skiller01", "skiller02"))));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, ps_lines("OK\r\n"));
    json after = state();
    EXPECT_EQ(user_named(after, "skiller01"), nullptr);
    const json* u = user_named(after, "skiller02");
    // Must stop the test here, since the lines below read through the pointer.
    ASSERT_NE(u, nullptr);
    EXPECT_EQ((*u)["sid"], sid);
    // The script sets the full name to the new name as well; a bare rename would leave the old one
    // on display.
    EXPECT_EQ((*u)["full_name"], "skiller02");
    bool profile_kept = false;
    for (const json& p : after["profiles"]) profile_kept |= p["sid"] == sid && p["path"] == "C:\\Users\\skiller01";
    EXPECT_TRUE(profile_kept);
}

TEST_F(WinsimTest, ProfileLookupOfARenamedUserFindsTheOldFolder) {
    ASSERT_EQ(run(zorv::ps_hidden_bypass_command(zorv::rename_user_script("skiller01", "skiller02"))).exit_code, 0);
    // The folder is found through the SID, not built from the name: skiller02 has the SID whose
    // profile path is still C:\Users\skiller01.
    zorv::CommandResult r = run(zorv::with_utf8_output(zorv::ps_bypass_command(zorv::user_home_dir_script("skiller02"))));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, ps_lines("C:\\Users\\skiller01\r\n"));
    // The old name is nobody's now.
    r = run(zorv::with_utf8_output(zorv::ps_bypass_command(zorv::user_home_dir_script("skiller01"))));
    EXPECT_EQ(r.out, "");
}

TEST_F(WinsimTest, RenameRefusesWhatWindowsRefuses) {
    struct Case {
        std::string old_name, new_name, error;
    } cases[] = {
        {"nobody", "x", "Rename-LocalUser : User nobody was not found."},
        {"skiller01", "MAIN_IRON", "Rename-LocalUser : The name MAIN_IRON is already in use."},
        {"skiller01", "a/b", "Rename-LocalUser : The name a/b is not valid."},
    };
    // The whole user list is kept, so the comparison at the end also catches a refused rename that
    // changed something else, such as a full name.
    const json before = state()["users"];
    // MAIN_IRON clashes with main_iron because names are compared without regard to letter case.
    for (const Case& c : cases) {
        zorv::CommandResult r = run(zorv::ps_hidden_bypass_command(zorv::rename_user_script(c.old_name, c.new_name)));
        EXPECT_EQ(r.exit_code, 1) << c.new_name;
        EXPECT_EQ(r.out.find("OK"), std::string::npos);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
    EXPECT_EQ(state()["users"], before);
}

TEST_F(WinsimTest, FaultSwitchesFailTheirScriptsUntilCleared) {
    const zorv::Command admins = zorv::ps_interpreter_command(zorv::admin_members_script());
    // Shows that the listing works before the switch is set, so the later failure can only come
    // from the switch.
    ASSERT_EQ(run(admins).exit_code, 0);
    // Each winsim call is a process of its own, so the switch has to outlast this one to affect
    // the next run.
    zorv::CommandResult r = winsim({"fault", "set", "admin-listing"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = run(admins);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("Failed to compare two elements in the array."), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    // Other scripts are not touched.
    EXPECT_EQ(run(zorv::ps_interpreter_command(zorv::list_user_names_script())).exit_code, 0);

    ASSERT_EQ(winsim({"fault", "set", "remove-user"}).exit_code, 0);
    // Setting a second switch leaves the first one on.
    EXPECT_EQ(winsim({"fault", "list"}).out, "admin-listing\nremove-user\n");
    EXPECT_EQ(run(zorv::ps_hidden_bypass_command(zorv::remove_local_user_script("pker_alt"))).exit_code, 1);
    // The faulted removal must fail before it changes anything: the user is still there. The
    // temporary state lives until the end of this statement, long enough for a comparison with
    // null.
    EXPECT_NE(user_named(state(), "pker_alt"), nullptr);

    // Without a name, clear turns off both switches at once.
    ASSERT_EQ(winsim({"fault", "clear"}).exit_code, 0);
    EXPECT_EQ(run(admins).exit_code, 0);
    EXPECT_EQ(winsim({"fault", "list"}).out, "");
    EXPECT_EQ(winsim({"fault", "set", "no-such-switch"}).exit_code, 1);
}

TEST_F(WinsimTest, ResetClearsTheFaultSwitches) {
    ASSERT_EQ(winsim({"fault", "set", "admin-listing"}).exit_code, 0);
    // Reset must drop the switches along with the machine's other changes, or a fault would leak
    // into whatever runs next in the same sandbox.
    ASSERT_EQ(winsim({"reset"}).exit_code, 0);
    EXPECT_EQ(run(zorv::ps_interpreter_command(zorv::admin_members_script())).exit_code, 0);
}

}  // namespace
