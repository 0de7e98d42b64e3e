#include "accounts/remove_accounts.h"

#include <gtest/gtest.h>

#include "accounts/account_list.h"
#include "accounts/sign_in_hiding.h"
#include "core/system_tools.h"
#include "support/fake_runner.h"
#include "support/fake_ui.h"

namespace zorv {
namespace {

using test::FakeRunner;
using test::FakeUi;
using test::script_of;
using test::ShownBox;

// The whole script text is compared with what admin_members_script() builds, so the fake still
// recognises the command after the script is reworded.
bool is_admin_listing(const Command& c) { return script_of(c) == admin_members_script(); }
bool is_name_listing(const Command& c) { return script_of(c) == list_user_names_script(); }

// Answers the two listings; every other command succeeds.
FakeRunner::Responder listings(std::string names, CommandResult admins = FakeRunner::ok("\"ZORV-PC\\\\Admin\"")) {
    // Captures by value, because the responder is called long after the parameters of listings()
    // are gone.
    return [=](const Command& c) {
        if (is_name_listing(c)) return FakeRunner::ok(names);
        // The default answer is one bare JSON string holding ZORV-PC\Admin, while the user listing
        // has plain names, so the two match only once the machine prefix is dropped.
        if (is_admin_listing(c)) return admins;
        return FakeRunner::ok("");
    };
}

TEST(RemovalListingParse, ShapesAndBadInput) {
    EXPECT_EQ(parse_user_name_listing("[\r\n    \"a\",\r\n    \"B c\"\r\n]\r\n"), (std::vector<std::string>{"a", "B c"}));
    EXPECT_EQ(parse_user_name_listing("\"solo\"\r\n"), (std::vector<std::string>{"solo"}));
    EXPECT_EQ(parse_user_name_listing("[]"), (std::vector<std::string>{}));
    // PowerShell 7's form (LF, two-space indents, ' & as they are) reads as 5.1's.
    EXPECT_EQ(parse_user_name_listing("[\n  \"O'B\",\n  \"a&b\"\n]\n"),
              parse_user_name_listing("[\r\n    \"O\\u0027B\",\r\n    \"a\\u0026b\"\r\n]\r\n"));
    EXPECT_EQ(parse_user_name_listing("\"O'B\"\n"), (std::vector<std::string>{"O'B"}));
    EXPECT_EQ(parse_user_name_listing("\"\xD8\xB9\xD9\x84\xD9\x8A\""), (std::vector<std::string>{"\xD8\xB9\xD9\x84\xD9\x8A"}));
    for (const char* bad : {"", "not json", "\"ab\xFF\"", "{\"Name\": \"a\"}", "[\"a\", 3]", "[[\"a\"]]", "42"})
        EXPECT_FALSE(parse_user_name_listing(bad).ok()) << bad;
}

TEST(RemovalCandidates, AdministratorsAreLeftOutWhateverTheirLetterCase) {
    // A full name equal to an administrator's does not matter here: only user
    // names are listed.
    FakeRunner runner(listings("[\"ADMIN\", \"bob\", \"admin_alt\"]"));
    FakeUi ui;
    auto names = removal_candidates_or_report(runner, ui);
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (std::vector<std::string>{"bob", "admin_alt"}));
    EXPECT_TRUE(ui.boxes.empty());
    ASSERT_GE(runner.commands.size(), 1u);
    EXPECT_TRUE(runner.commands[0].via_interpreter);  // through the interpreter
    EXPECT_EQ(runner.commands[0].args.front(), "-NoProfile");
}

TEST(RemovalCandidates, FailuresShowTheErrorBoxAndOfferNothing) {
    // In the first two cases the names load well, yet not even bob is offered while the
    // administrators are unknown. The third responder fails every command and the message names
    // Get-LocalUser, so that is the failure reported when both listings would fail. In the last
    // case C3 opens a two-byte UTF-8 sequence that 28 cannot complete.
    struct Case {
        const char* what;
        FakeRunner::Responder respond;
        std::string detail;  // a part of the message
    } cases[] = {
        {"administrator listing fails", listings("[\"Admin\", \"bob\"]", FakeRunner::fail(1, "Get-LocalGroupMember : boom")),
         "the administrator listing failed (exit status 1): Get-LocalGroupMember : boom"},
        {"administrator listing is not JSON", listings("[\"Admin\", \"bob\"]", FakeRunner::ok("oops")),
         "the administrator listing is not valid JSON"},
        {"name listing fails", [](const Command&) { return FakeRunner::fail(1, "Get-LocalUser : no"); },
         "Get-LocalUser failed (exit status 1): Get-LocalUser : no"},
        {"name listing is one object", listings("{\"Name\": \"bob\"}"), "the user listing is not a list of names"},
        {"name listing is not UTF-8", listings("\"b\xC3\x28\""), "the user listing is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        FakeRunner runner(c.respond);
        FakeUi ui;
        EXPECT_FALSE(removal_candidates_or_report(runner, ui)) << c.what;
        ASSERT_EQ(ui.boxes.size(), 1u) << c.what;
        EXPECT_EQ(ui.boxes[0].kind, "error");
        EXPECT_EQ(ui.boxes[0].title, "Error");
        EXPECT_EQ(ui.boxes[0].msg, "Failed to load users: " + c.detail) << c.what;
    }
}

TEST(RemovalCandidates, NothingLeftShowsNoAccounts) {
    // The first listing has no users; the second has only the administrator, who is filtered out.
    // Both end in the same box.
    for (const char* listing : {"[]", "\"Admin\""}) {
        FakeRunner runner(listings(listing));
        FakeUi ui;
        // The optional itself is empty, not a list without names, so a caller needs one test for
        // "nothing to choose from" and the box is already up.
        EXPECT_FALSE(removal_candidates_or_report(runner, ui));
        EXPECT_EQ(ui.boxes, (std::vector<ShownBox>{{"success", "No Accounts", "No accounts found to remove."}}));
    }
}

TEST(RemovalConfirmation, BulletsShowSixNamesAndCountTheRest) {
    std::vector<std::string> seven{"a", "b", "c", "d", "e", "f", "g"};
    EXPECT_EQ(multi_confirmation_bullets(seven),
              "\u2022 a\n\u2022 b\n\u2022 c\n\u2022 d\n\u2022 e\n\u2022 f\n... +1 more");
    // Six names are exactly the limit: no "+0 more" line, and no line end after the last bullet.
    seven.pop_back();
    EXPECT_EQ(multi_confirmation_bullets(seven), "\u2022 a\n\u2022 b\n\u2022 c\n\u2022 d\n\u2022 e\n\u2022 f");
    EXPECT_EQ(multi_confirmation_heading(7), "Are you sure you want to remove 7 accounts?");
    EXPECT_EQ(single_confirmation_text("O'Brien"), "Are you sure you want to remove\nAccount 'O'Brien'?");
}

struct Asked {
    std::vector<std::string> one;
    std::vector<std::vector<std::string>> many;
};

// Both callbacks keep a reference to asked, so it must outlive the returned object. The callback
// for one name comes first in the braces, the one for a list second.
RemovalConfirmations answering(bool yes, Asked& asked) {
    return {[&asked, yes](const std::string& n) { asked.one.push_back(n); return yes; },
            [&asked, yes](const std::vector<std::string>& n) { asked.many.push_back(n); return yes; }};
}

// The removal scripts' names and the reg deletes, in the order they ran.
std::vector<std::string> removal_steps(const FakeRunner& runner) {
    std::vector<std::string> out;
    for (const Command& c : runner.commands) {
        // The arguments run verb, key, /v, name, so args 0 and 3 give "reg delete bob". at()
        // throws on a shorter list instead of reading past its end.
        if (c.program == system_tool_path("reg.exe")) out.push_back("reg " + c.args.at(0) + " " + c.args.at(3));
        else out.push_back(script_of(c));
    }
    return out;
}

TEST(RemovalFlow, WithTheBoxOffOnlyTheFirstSelectedIsRemoved) {
    FakeRunner runner([](const Command&) { return FakeRunner::ok(""); });
    FakeUi ui;
    Asked asked;
    // With false as the fourth argument carl is ignored although he was passed in, and the
    // question for a single name is used.
    EXPECT_EQ(confirm_and_remove(runner, ui, {"bob", "carl"}, false, answering(true, asked)), RemovalResult::Removed);
    EXPECT_EQ(asked.one, (std::vector<std::string>{"bob"}));
    EXPECT_TRUE(asked.many.empty());
    EXPECT_EQ(removal_steps(runner), (std::vector<std::string>{remove_local_user_script("bob"), "reg delete bob"}));
    EXPECT_EQ(ui.boxes, (std::vector<ShownBox>{{"success", "Success", "Account 'bob' removed successfully!"}}));
    // The name is one argument of its own, after the hiding key.
    const Command& reg = runner.commands.at(1);
    EXPECT_EQ(reg.args, (std::vector<std::string>{"delete", kSignInHidingKey, "/v", "bob", "/f"}));
    EXPECT_TRUE(reg.no_window);
}

TEST(RemovalFlow, SeveralAreConfirmedOnceAndRemovedInOrder) {
    FakeRunner runner([](const Command&) { return FakeRunner::ok(""); });
    FakeUi ui;
    Asked asked;
    std::vector<std::string> names{"a b", "O'Brien", "c"};
    EXPECT_EQ(confirm_and_remove(runner, ui, names, true, answering(true, asked)), RemovalResult::Removed);
    EXPECT_EQ(asked.many, (std::vector<std::vector<std::string>>{names}));
    // Each name goes through both of its steps before the next one starts.
    EXPECT_EQ(removal_steps(runner),
              (std::vector<std::string>{remove_local_user_script("a b"), "reg delete a b",
                                        remove_local_user_script("O'Brien"), "reg delete O'Brien",
                                        remove_local_user_script("c"), "reg delete c"}));
    // Inside a single-quoted PowerShell literal a quote is written twice; reg.exe gets the same
    // name unchanged, as an argument.
    EXPECT_NE(remove_local_user_script("O'Brien").find("'O''Brien'"), std::string::npos);
    EXPECT_EQ(ui.boxes, (std::vector<ShownBox>{{"success", "Success", "\u2705 Removed 3 accounts successfully!"}}));
}

TEST(RemovalFlow, NoSelectionOrNoAnswerRunsNothing) {
    FakeRunner runner([](const Command&) { return FakeRunner::ok(""); });
    FakeUi ui;
    Asked asked;
    // The canned answer would be yes, so NothingSelected can only come from the empty list.
    EXPECT_EQ(confirm_and_remove(runner, ui, {}, true, answering(true, asked)), RemovalResult::NothingSelected);
    EXPECT_EQ(confirm_and_remove(runner, ui, {"a", "b"}, true, answering(false, asked)), RemovalResult::NotConfirmed);
    EXPECT_EQ(confirm_and_remove(runner, ui, {"a"}, false, answering(false, asked)), RemovalResult::NotConfirmed);
    EXPECT_TRUE(runner.commands.empty());
    EXPECT_TRUE(ui.boxes.empty());
}

TEST(RemovalFlow, PartialFailureReportsOnlyTheFailedNames) {
    // b's user cannot be removed (its hiding value is then left alone); d's
    // reg cannot be started although its user is gone; a missing hiding value
    // of c does not count.
    FakeRunner runner([](const Command& c) {
        if (c.program == system_tool_path("reg.exe")) {
            if (c.args.at(3) == "d") return CommandResult{};  // not started
            if (c.args.at(3) == "c") return FakeRunner::fail(1, "ERROR: unable to find");
            return FakeRunner::ok("");
        }
        if (script_of(c) == remove_local_user_script("b")) return FakeRunner::fail(1);
        return FakeRunner::ok("");
    });
    FakeUi ui;
    Asked asked;
    EXPECT_EQ(confirm_and_remove(runner, ui, {"a", "b", "c", "d"}, true, answering(true, asked)),
              RemovalResult::PartlyFailed);
    EXPECT_EQ(removal_steps(runner),
              (std::vector<std::string>{remove_local_user_script("a"), "reg delete a", remove_local_user_script("b"),
                                        remove_local_user_script("c"), "reg delete c", remove_local_user_script("d"),
                                        "reg delete d"}));
    EXPECT_EQ(ui.boxes, (std::vector<ShownBox>{{"error", "Error", "Failed to remove:\nb\nd"}}));
    // Only the accounts that are gone are told of (their shortcuts go too).
    std::vector<std::string> removed;
    RemovalConfirmations told = answering(true, asked);
    told.removed = [&removed](const std::string& n) { removed.push_back(n); };
    confirm_and_remove(runner, ui, {"a", "b", "c", "d"}, true, told);
    EXPECT_EQ(removed, (std::vector<std::string>{"a", "c"}));
}

}  // namespace
}  // namespace zorv
