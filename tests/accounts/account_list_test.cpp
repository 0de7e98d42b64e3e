#include "accounts/account_list.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "support/deep_json.h"
#include "support/fake_runner.h"
#include "support/temp_dir.h"
#include "platform/file_io.h"
#include "platform/utf8_path.h"

namespace zorv {
namespace {

using test::FakeRunner;
using test::script_of;

// Joins both fields into one string, as in "zed|Zed Z", so a single EXPECT_EQ compares user names,
// display names and order, and a failure prints readable text.
std::vector<std::string> names(const std::vector<UserEntry>& v) {
    std::vector<std::string> out;
    for (const auto& u : v) out.push_back(u.Username + "|" + u.DisplayName);
    return out;
}

// A parse that failed shows as its error, so that a comparison names it.
std::vector<std::string> names(const Result<std::vector<UserEntry>>& r) {
    return r ? names(*r) : std::vector<std::string>{"error: " + r.error()};
}

TEST(UserListingParse, ShapesOfTheOutput) {
    struct Case {
        const char* what;
        // Raw bytes as the script would print them, which need not be valid UTF-8. The literal
        // with \xFE is split before the "c" because a hex escape takes every hex digit that
        // follows, and c is one.
        std::string bytes;
        std::vector<std::string> expected;
    } cases[] = {
        {"empty output is no users", " \r\n", {}},
        {"one enabled user is a bare object", "{\r\n    \"DisplayName\":  \"Bob\",\r\n    \"Username\":  \"Bob\"\r\n}\r\n",
         {"Bob|Bob"}},
        {"several users keep Windows' order",
         "[{\"Username\": \"zed\", \"DisplayName\": \"Zed Z\"}, {\"Username\": \"amy\", \"DisplayName\": \"amy\"}]",
         {"zed|Zed Z", "amy|amy"}},
        {"escaped quote and missing display name",
         "[{\"Username\": \"O\\u0027Brien\"}, {\"Username\": \"x\", \"DisplayName\": null}]", {"O'Brien|O'Brien", "x|x"}},
        {"undecodable bytes are dropped", "{\"Username\": \"ab\xFF\xFE" "c\", \"DisplayName\": \"abc\"}", {"abc|abc"}},
        {"Arabic names", "{\"Username\": \"\xD8\xB9\xD9\x84\xD9\x8A\", \"DisplayName\": \"\xD8\xB9\xD9\x84\xD9\x8A\"}",
         {"\xD8\xB9\xD9\x84\xD9\x8A|\xD8\xB9\xD9\x84\xD9\x8A"}},
    };
    // An absent or null DisplayName falls back to the Username, which is why {"Username": "x",
    // "DisplayName": null} is expected as "x|x".
    for (const Case& c : cases) EXPECT_EQ(names(parse_user_listing(c.bytes)), c.expected) << c.what;
}

// Windows PowerShell 5.1 writes ConvertTo-Json with CRLF, four-space
// indents, two spaces after a colon and ' < > & as \u escapes; PowerShell 7
// with LF, two-space indents and those characters as they are. One result
// is an object (or a bare string), several an array, in both.
TEST(ListingParse, ReadsWindowsPowerShell51AndPowerShell7Alike) {
    struct Case {
        const char* what;
        std::string ps51, ps7;
        std::vector<std::string> expected;
    } users[] = {
        {"one user",
         "{\r\n    \"DisplayName\":  \"O\\u0027Brien \\u003cB\\u003e \\u0026 \\\"Bo\\\"\",\r\n    \"Username\":  \"ob\"\r\n}\r\n",
         "{\n  \"DisplayName\": \"O'Brien <B> & \\\"Bo\\\"\",\n  \"Username\": \"ob\"\n}\n", {"ob|O'Brien <B> & \"Bo\""}},
        {"two users",
         "[\r\n    {\r\n        \"DisplayName\":  \"a\\u0026b\",\r\n        \"Username\":  \"a\"\r\n    },\r\n    {\r\n"
         "        \"DisplayName\":  \"\xD8\xB9\",\r\n        \"Username\":  \"\xD8\xB9\"\r\n    }\r\n]\r\n",
         "[\n  {\n    \"Username\": \"a\",\n    \"DisplayName\": \"a&b\"\n  },\n  {\n    \"Username\": \"\xD8\xB9\",\n"
         "    \"DisplayName\": \"\xD8\xB9\"\n  }\n]\n",
         {"a|a&b", "\xD8\xB9|\xD8\xB9"}},
    };
    for (const Case& c : users) {
        EXPECT_EQ(names(parse_user_listing(c.ps51)), c.expected) << c.what << ", 5.1";
        EXPECT_EQ(names(parse_user_listing(c.ps7)), c.expected) << c.what << ", 7";
    }
    // Comparing the two forms shows only that they agree; the next check pins the value, with the
    // "ZORV-PC\" prefix cut and the rest in lower case.
    EXPECT_EQ(parse_admin_listing("\"ZORV-PC\\\\O\\u0027Neil\"\r\n"), parse_admin_listing("\"ZORV-PC\\\\O'Neil\"\n"));
    EXPECT_EQ(parse_admin_listing("\"ZORV-PC\\\\O'Neil\"\n"), (AdminSet{"o'neil"}));
    EXPECT_EQ(parse_admin_listing("[\r\n    \"PC\\\\a\",\r\n    \"S-1-5-21-1\"\r\n]\r\n"),
              parse_admin_listing("[\n  \"PC\\\\a\",\n  \"S-1-5-21-1\"\n]\n"));
}

TEST(UserListingParse, RejectsWhatIsNotAUserList) {
    for (const char* bad : {"{oops", "42", "\"Bob\"", "[1, 2]"}) EXPECT_FALSE(parse_user_listing(bad).ok()) << bad;
}

TEST(ListingParse, DeepDocumentsAreRefusedWithoutACrash) {
    // A single user object wraps into a list; a deep one must never get there.
    for (const std::string& deep : {test::nested_objects(8000), test::nested_objects(100000),
                                    "{\"Username\": \"a\", \"x\": " + test::nested_arrays(100000) + "}",
                                    test::nested_arrays(100000)}) {
        EXPECT_EQ(parse_user_listing(deep).error(), "the user listing is nested too deep")
            << "a document nested " << deep.size() / 6 << " deep";
        EXPECT_EQ(parse_admin_listing(deep).error(), "the administrator listing is nested too deep");
    }
    FakeRunner deep_output([](const Command&) { return FakeRunner::ok(test::nested_objects(100000)); });
    Result<UserListing> l = list_users(deep_output);
    EXPECT_EQ(l.error(), "the user listing is nested too deep");
    EXPECT_TRUE(get_admin_users(deep_output).empty());
}

TEST(AdminListingParse, ReducesToLowerCaseShortNames) {
    EXPECT_EQ(parse_admin_listing("\"ZORV-PC\\\\Admin\"\r\n"), (AdminSet{"admin"}));
    EXPECT_EQ(parse_admin_listing("[\"ZORV-PC\\\\Administrator\", \"CORP\\\\Bob.Smith\", \"NoPrefix\"]"),
              (AdminSet{"administrator", "bob.smith", "noprefix"}));
    EXPECT_EQ(parse_admin_listing("[\"PC\\\\\xC3\x89MILE\"]"), (AdminSet{"\xC3\xA9mile"}));
    for (const char* bad : {"\"PC\\\\x\xFF\"", "{\"Name\": \"x\"}", "[1]", ""})
        EXPECT_FALSE(parse_admin_listing(bad).ok()) << bad;
}

TEST(GetAdminUsers, AnyFailureGivesAnEmptySet) {
    FakeRunner failing([](const Command&) { return FakeRunner::fail(1, "Failed to compare two elements"); });
    EXPECT_TRUE(get_admin_users(failing).empty());
    // The command succeeds this time, so the empty set comes from the parser refusing the text and
    // not from the exit code.
    FakeRunner garbage([](const Command&) { return FakeRunner::ok("<html>"); });
    EXPECT_TRUE(get_admin_users(garbage).empty());
    FakeRunner good([](const Command&) { return FakeRunner::ok("\"PC\\\\Root\""); });
    EXPECT_EQ(get_admin_users(good), (AdminSet{"root"}));
    // Through the interpreter, without the profile, its output the
    // bytes (decoded strictly here); the group named by SID.
    ASSERT_EQ(good.commands.size(), 1u);
    // The size check above is an ASSERT so that the test stops before this index if nothing was
    // run.
    const Command& c = good.commands[0];
    EXPECT_TRUE(c.via_interpreter);
    EXPECT_EQ(c.decoding, OutputDecoding::Bytes);
    EXPECT_NE(std::find(c.args.begin(), c.args.end(), "-NoProfile"), c.args.end());
    // Invalid UTF-8 in the bytes fails the listing: an empty set, not a
    // set of repaired names that match nobody.
    FakeRunner invalid([](const Command&) { return FakeRunner::ok("\"PC\\\\R\xD8\""); });
    EXPECT_TRUE(get_admin_users(invalid).empty());
    // The SID of the built-in Administrators group is the same on every Windows installation,
    // whereas the group's name depends on the system language.
    EXPECT_NE(script_of(c).find("S-1-5-32-544"), std::string::npos);
    EXPECT_NE(script_of(c).find("WinNT://"), std::string::npos);
}

TEST(ListUsers, RunsBothScriptsAndReportsFailureText) {
    FakeRunner r([](const Command& c) {
        if (script_of(c) == list_users_script()) return FakeRunner::ok("{\"Username\": \"a\", \"DisplayName\": \"a\"}");
        return FakeRunner::ok("\"PC\\\\Boss\"");
    });
    Result<UserListing> l = list_users(r);
    ASSERT_TRUE(l.ok()) << l.error();
    EXPECT_EQ(names(l->users), (std::vector<std::string>{"a|a"}));
    EXPECT_EQ(l->admins, (AdminSet{"boss"}));

    FakeRunner broken([](const Command&) { return FakeRunner::fail(1, "Get-LocalUser : Access denied"); });
    Result<UserListing> f = list_users(broken);
    EXPECT_FALSE(f.ok());
    EXPECT_NE(f.error().find("Access denied"), std::string::npos) << f.error();
    EXPECT_EQ(broken.commands.size(), 2u);  // both were under way side by side
    EXPECT_TRUE(l->admins_known);
    FakeRunner no_admins([](const Command& c) {
        if (script_of(c) == list_users_script()) return FakeRunner::ok("{\"Username\": \"a\", \"DisplayName\": \"a\"}");
        return FakeRunner::fail(1, "denied");
    });
    Result<UserListing> n = list_users(no_admins);
    ASSERT_TRUE(n.ok()) << n.error();
    EXPECT_TRUE(n->admins.empty());
    EXPECT_FALSE(n->admins_known);
}

// The two listings run at the same time: each waits (up to 10 s) for the
// other to have begun, which one after the other never happens.
TEST(ListUsers, TheTwoListingsRunSideBySide) {
    std::mutex mu;
    std::condition_variable cv;
    int begun = 0;
    bool overlapped = true;
    FakeRunner r([&](const Command& c) {
        std::unique_lock<std::mutex> lk(mu);
        ++begun;
        cv.notify_all();
        overlapped &= cv.wait_for(lk, std::chrono::seconds(10), [&] { return begun == 2; });
        if (script_of(c) == list_users_script()) return FakeRunner::ok("{\"Username\": \"a\", \"DisplayName\": \"a\"}");
        return FakeRunner::ok("\"PC\\\\Boss\"");
    });
    Result<UserListing> l = list_users(r);
    EXPECT_TRUE(overlapped);
    ASSERT_TRUE(l.ok()) << l.error();
    EXPECT_EQ(l->admins, (AdminSet{"boss"}));
    EXPECT_TRUE(l->admins_known);
}

// The administrator who runs the program is an enabled local user: a listing
// without one (a PowerShell that printed nothing and exited 0) is no answer.
TEST(ListUsers, AnEmptyListingIsNoAnswer) {
    FakeRunner silent([](const Command&) { return FakeRunner::ok(" \r\n"); });
    Result<UserListing> l = list_users(silent);
    ASSERT_FALSE(l.ok());
    EXPECT_EQ(l.error(), "PowerShell gave no answer");
}

TEST(GroupAccounts, SkipsAdministratorsAndSplitsByType) {
    std::vector<UserEntry> users = {
        {"", "ghost"},            // no user name
        {"Admin", "Admin"},       // an administrator
        {"helper", "ROOT"},       // full name equals an administrator's name in another case
        {"bob", "bob"},           // hidden by the domain member CORP\bob
        {"main_iron", "main_iron"},
        {"skiller", "skiller"},
        {"rx", "rx"},
    };
    AdminSet admins = parse_admin_listing(R"(["PC\\admin", "PC\\root", "CORP\\Bob"])").value();
    auto type_of = [](const std::string& u) { return (u == "skiller" || u == "rx") ? "RuneLite" : "Jagex"; };
    AccountGroups g = group_accounts(users, admins, type_of);
    EXPECT_EQ(names(g.jagex), (std::vector<std::string>{"main_iron|main_iron"}));
    EXPECT_EQ(names(g.runelite), (std::vector<std::string>{"skiller|skiller", "rx|rx"}));
}

// The kept listing: what was written is read back (names in any script),
// and a file that is not one is no listing, never a crash.
TEST(KeptListing, ReadsBackWhatWasKeptAndRefusesAnythingElse) {
    test::TempDir tmp;
    const std::string file = kept_listing_path(tmp.str());
    EXPECT_FALSE(read_kept_listing(file));  // none yet
    const UserListing kept{{{"o'brien", "O'Brien \"x\""}, {"\xD9\x85\xD8\xB3\xD8\xAA\xD8\xAE\xD8\xAF\xD9\x85", "\xD9\x85"}},
                           {"admin", "\xD8\xA7"}, true};
    ASSERT_TRUE(save_kept_listing(file, kept).ok());
    std::optional<UserListing> back = read_kept_listing(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->users, kept.users);
    EXPECT_EQ(back->admins, kept.admins);
    EXPECT_TRUE(back->admins_known);
    const char* damaged[] = {
        "", "{", "[]", "{\"users\": [], \"admins\": []}",
        "{\"users\": {}, \"admins\": [], \"admins_known\": true}",
        "{\"users\": [{\"Username\": 3, \"DisplayName\": \"x\"}], \"admins\": [], \"admins_known\": true}",
        "{\"users\": [{\"Username\": \"x\"}], \"admins\": [], \"admins_known\": true}",
        "{\"users\": [], \"admins\": [1], \"admins_known\": true}",
        "{\"users\": [], \"admins\": [], \"admins_known\": \"yes\"}",
        "\xff\xfe{}",
    };
    for (const char* text : damaged) {
        ASSERT_TRUE(save_file_atomically(path_from_utf8(file), text).ok());
        EXPECT_FALSE(read_kept_listing(file)) << text;
    }
    ASSERT_TRUE(save_file_atomically(path_from_utf8(file), std::string(100000, '[') + std::string(100000, ']')).ok());
    EXPECT_FALSE(read_kept_listing(file));
}

}  // namespace
}  // namespace zorv
