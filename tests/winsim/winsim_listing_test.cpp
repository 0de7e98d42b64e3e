// The account listings winsim answers, read back by the program's own
// parsers; recognised, they are byte for byte as Windows PowerShell 5.1
// writes them.
#include "accounts/account_list.h"
#include "core/ps_command.h"
#include "winsim_fixture.h"

namespace {

using winsim_test::WinsimRecognitionTest;
using winsim_test::WinsimTest;
using json = nlohmann::ordered_json;

// Lays out one user as ConvertTo-Json of Windows PowerShell 5.1 does: two spaces after each colon,
// CRLF line ends, and indent put before every line. The texts go in as they are, so a caller must
// pass them already JSON-escaped. No comma or line end follows the closing brace; the caller adds
// what its place in the listing needs.
std::string user_object(const std::string& display, const std::string& name, const std::string& indent) {
    return indent + "{\r\n" + indent + "    \"DisplayName\":  \"" + display + "\",\r\n" + indent +
           "    \"Username\":  \"" + name + "\"\r\n" + indent + "}";
}

// Disables every user but the one named, and gives it a new full name.
void keep_only(json& machine, const std::string& name, const std::string& full_name) {
    // A name that matches no user leaves them all disabled, which would turn a one-user test into
    // an empty listing. The other users keep their full names.
    for (json& u : machine["users"]) {
        u["enabled"] = u["name"] == name;
        if (u["name"] == name) u["full_name"] = full_name;
    }
}

// The enabled users of the seeded machine, in name order without regard to letter case ("Bank
// Mule" before "main_iron"). Tests compare by index and expect "tester" last, so the order
// matters.
const char* const kEnabledNames[] = {"Bank Mule", "main_iron", "pker_alt", "skiller01", "tester"};
const std::string kArabic = "\xD8\xB9\xD9\x85\xD8\xB1";
// Puts the characters that quoting or JSON escaping could damage into one name: both kinds of
// quote, angle brackets, an ampersand, a backslash and non-ASCII UTF-8 text.
const std::string kOddFullName = "O'Brien <" + kArabic + " & \"Bo\"> \\ x";

TEST_F(WinsimTest, UserListingOfSeveralUsersIsReadInNameOrder) {
    zorv::CommandResult r = run(zorv::ps_interpreter_command(zorv::list_users_script()));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<zorv::UserEntry> users = zorv::parse_user_listing(r.out).value();
    // Must stop the test on a mismatch: the loop indexes kEnabledNames by the listing's size and
    // would read past its end if more users came back.
    ASSERT_EQ(users.size(), std::size(kEnabledNames));
    for (size_t i = 0; i < users.size(); ++i) {
        EXPECT_EQ(users[i].Username, kEnabledNames[i]);
        // The seeded users' display names equal their user names, so one table serves both fields.
        EXPECT_EQ(users[i].DisplayName, kEnabledNames[i]);
    }
}

TEST_F(WinsimTest, UserListingOfOneUserKeepsItsFullNameAsIs) {
    // Leaves a single enabled user, so the parser meets one object without an array around it and
    // must still give a list of one.
    edit_state([&](json& m) { keep_only(m, "skiller01", kOddFullName); });
    zorv::CommandResult r = run(zorv::ps_interpreter_command(zorv::list_users_script()));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<zorv::UserEntry> users = zorv::parse_user_listing(r.out).value();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].Username, "skiller01");
    EXPECT_EQ(users[0].DisplayName, kOddFullName);
}

TEST_F(WinsimRecognitionTest, ListingsAreWrittenAsWindowsPowerShell51WritesThem) {
    zorv::CommandResult r = run(zorv::ps_interpreter_command(zorv::list_users_script()));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string expected = "[\r\n";
    // Every element but the last is followed by a comma. The last is found by its name, so a user
    // added after "tester" in the table would break this.
    for (const char* n : kEnabledNames) expected += user_object(n, n, "    ") + (std::string(n) == "tester" ? "\r\n" : ",\r\n");
    expected += "]\r\n";
    EXPECT_EQ(r.out, expected);

    r = run(zorv::ps_interpreter_command(zorv::admin_members_script()));
    // A single member is a bare JSON string, with no brackets. The output holds two backslashes,
    // which is JSON for the one in ZORV-PC\tester.
    EXPECT_EQ(r.out, "\"ZORV-PC\\\\tester\"\r\n");

    // One user: the bare object, with ' < > & escaped.
    edit_state([&](json& m) { keep_only(m, "skiller01", kOddFullName); });
    r = run(zorv::ps_interpreter_command(zorv::list_users_script()));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, user_object("O\\u0027Brien \\u003c" + kArabic + " \\u0026 \\\"Bo\\\"\\u003e \\\\ x", "skiller01", "") +
                         "\r\n");
}

TEST_F(WinsimTest, UserListingOfNoUserIsEmpty) {
    edit_state([](json& m) {
        // With no user to convert, the script prints nothing at all, not "[]". The parser has to
        // read that as a successful, empty listing.
        for (json& u : m["users"]) u["enabled"] = false;
    });
    zorv::CommandResult r = run(zorv::ps_interpreter_command(zorv::list_users_script()));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(zorv::parse_user_listing(r.out).value().empty());
}

TEST_F(WinsimTest, AdministratorListingNamesTheSeededAdministrator) {
    zorv::CommandResult r = run(zorv::ps_interpreter_command(zorv::admin_members_script()));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The parser drops the machine part: "ZORV-PC\tester" becomes "tester".
    EXPECT_EQ(zorv::parse_admin_listing(r.out), zorv::AdminSet{"tester"});
}

TEST_F(WinsimTest, AdministratorListingShowsDomainMembersAndUnknownSids) {
    edit_state([](json& m) {
        // Only the first of the two SIDs added below gets an account entry, so it is listed by
        // name; the second resolves to nothing and is listed as the SID itself.
        m["domain_accounts"].push_back({{"sid", "S-1-5-21-1-2-3-1105"}, {"name", "CORP\\Bank Mule"}});
        for (json& g : m["groups"])
            if (g["sid"] == "S-1-5-32-544") {
                g["members"].push_back("S-1-5-21-1-2-3-1105");
                g["members"].push_back("S-1-5-21-9-9-9-1234");
            }
    });
    zorv::CommandResult r = run(zorv::ps_interpreter_command(zorv::admin_members_script()));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The exact text holds for the recognised listing only; the parsed set must be the same with
    // either PowerShell. Parsing drops the domain and lowers the case, so "CORP\Bank Mule" gives
    // "bank mule".
    if (!winsim_test::real_powershell()) {
        EXPECT_EQ(r.out,
                  "[\r\n    \"ZORV-PC\\\\tester\",\r\n    \"CORP\\\\Bank Mule\",\r\n    \"S-1-5-21-9-9-9-1234\"\r\n]\r\n");
    }
    // An unknown SID fails Get-LocalGroupMember; the WinNT provider lists it.
    EXPECT_EQ(zorv::parse_admin_listing(r.out), (zorv::AdminSet{"tester", "bank mule", "s-1-5-21-9-9-9-1234"}));
}

TEST_F(WinsimRecognitionTest, UnrecognisedScriptsFailLoudly) {
    std::string listing = zorv::list_users_script();
    std::string admins = zorv::admin_members_script();
    size_t sid = admins.find("S-1-5-32-544");
    // Without this, a changed script would make the replace below throw on an npos position
    // instead of failing with a clear message.
    ASSERT_NE(sid, std::string::npos);
    std::string other_group = admins;
    // 12 is the length of the SID, and only its last digit changes. The script keeps its shape, so
    // the refusal must come from the fixed value alone.
    other_group.replace(sid, 12, "S-1-5-32-545");
    struct Case {
        const char* label;
        std::string script;
    } cases[] = {
        {"unknown text", "Remove-LocalUser -Name 'x'"},
        {"known text with more after it", listing + "; Remove-Item C:\\x"},
        {"a fixed value changed", other_group},
        {"an unclosed literal", listing + " '"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        zorv::CommandResult r = run(zorv::ps_hidden_bypass_command(c.script));
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("winsim: unrecognised PowerShell script: ", 0), 0u) << r.err;
    }
    zorv::CommandResult r = run(zorv::ps_hidden_bypass_command("Get-Thing '" + std::string(300, 'x') + "'"));
    // The message quotes only the first 200 characters of a script: "Get-Thing '" takes 11, which
    // leaves 189 of the 300 x's and cuts off the closing quote.
    EXPECT_EQ(r.err, "winsim: unrecognised PowerShell script: Get-Thing '" + std::string(189, 'x') + "\n");
}

TEST_F(WinsimTest, BadCommandLinesFail) {
    struct Case {
        const char* label;
        std::vector<std::string> args;
    } cases[] = {
        {"an unknown tool", {"notepad", "x.txt"}},
        {"PowerShell without -Command", {"powershell", "-NoProfile"}},
        {"PowerShell with an unknown switch", {"powershell", "-Bogus", "-Command", zorv::list_users_script()}},
        {"PowerShell with a bad window style", {"powershell", "-WindowStyle", "Tiny", "-Command", zorv::list_users_script()}},
    };
    // The last two cases carry a script that is otherwise valid, so that only the bad switch can
    // be the cause of the failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        zorv::CommandResult r = winsim(c.args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("winsim: ", 0), 0u) << r.err;
    }
}

}  // namespace
