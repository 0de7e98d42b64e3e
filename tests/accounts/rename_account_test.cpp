#include "accounts/rename_account.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "accounts/account_list.h"
#include "accounts/sign_in_hiding.h"
#include "core/system_tools.h"
#include "support/fake_runner.h"
#include "support/fake_ui.h"
#include "support/temp_dir.h"

namespace zorv {
namespace {

using test::FakeRunner;
using test::FakeUi;
using test::script_of;
using test::ShownBox;
namespace fs = std::filesystem;

// A small machine: the users that exist (enabled or not) and one
// administrator, "Admin".
struct Machine {
    std::vector<std::string> users{"Admin", "Bob", "skiller01", "OldAccount"};
    CommandResult rename_answer = FakeRunner::ok("OK\r\n");
    // The lambda holds this, so a Machine has to stay where it was built; the runner of a copy
    // would go on answering from the first object.
    FakeRunner runner{[this](const Command& c) { return answer(c); }};

    CommandResult answer(const Command& c) {
        const std::string s = script_of(c);
        if (s == admin_members_script()) return FakeRunner::ok("\"ZORV-PC\\\\Admin\"");
        for (const std::string& u : all_names())
            if (s == user_exists_script(u)) {
                for (const std::string& have : users)
                    if (to_lower(have) == to_lower(u)) return FakeRunner::ok("EXISTS\r\n");
                return FakeRunner::ok("NOPE\r\n");
            }
        return c.program == system_tool_path("reg.exe") ? FakeRunner::ok("") : rename_answer;
    }
    static std::vector<std::string> all_names() {
        return {"admin", "ADMIN",     "Bob",        "bob", "skiller01", "skiller02", "oldaccount", "new one",
                "Ali",   "Bank Mule", "Bank Mule2", "sk2", "sk3",       "sk3x"};
    }
    // What ran after the administrator listing, shortened.
    std::vector<std::string> steps() const {
        std::vector<std::string> out;
        for (const Command& c : runner.commands) {
            const std::string s = script_of(c);
            if (s == admin_members_script()) out.push_back("admins");
            else if (c.program == system_tool_path("reg.exe")) out.push_back("reg " + c.args.at(0) + " " + c.args.at(3));
            else if (s.find("EXISTS") != std::string::npos) out.push_back("exists?");
            else out.push_back("rename");
        }
        return out;
    }
};

class Rename : public ::testing::Test {
protected:
    test::TempDir dir;
    AccountTypeStore store{dir.str()};
    Machine m;
    FakeUi ui;
};

TEST_F(Rename, RefusalsInOrderLeaveEverythingAsItWas) {
    // The steps show how far a name got. Empty, over-long (21 letters here) and ill-formed names
    // are refused before any command runs; the administrator and same-name tests need the
    // administrator listing first. The same-name test comes before the existence check, otherwise
    // "bob" would be reported as an account that already exists.
    struct Case {
        const char* old_name;
        const char* typed;
        ShownBox box;
        std::vector<std::string> steps;
    } cases[] = {
        {"Bob", "", {"error", "Input Error", "New name cannot be empty."}, {}},
        {"Bob", "  \t", {"error", "Input Error", "New name cannot be empty."}, {}},
        {"Bob", "ADMIN", {"error", "Invalid Name", "This name is reserved for admin."}, {"admins"}},
        {"Bob", " admin ", {"error", "Invalid Name", "This name is reserved for admin."}, {"admins"}},
        {"Bob", "bob", {"error", "No Change", "New name is the same as current name."}, {"admins"}},
        {"Bob", "  Bob  ", {"error", "No Change", "New name is the same as current name."}, {"admins"}},
        {"Bob", "skiller01", {"error", "Exists", "Account 'skiller01' already exists."}, {"admins", "exists?"}},
        {"Bob", "oldaccount", {"error", "Exists", "Account 'oldaccount' already exists."}, {"admins", "exists?"}},
        {"Bob", "..", {"error", "Input Error", "The account name cannot consist only of dots or spaces."}, {}},
        {"Bob", "abcdefghijklmnopqrstu",
         {"error", "Input Error", "The account name can be at most 20 characters long."}, {}},
        {"Bob", "a\\b",
         {"error", "Input Error",
          "The account name cannot contain any of these characters: \" / \\ [ ] : ; | = , + * ? < > @"},
         {}},
        {"Bob", "say \"hi\"",
         {"error", "Input Error",
          "The account name cannot contain any of these characters: \" / \\ [ ] : ; | = , + * ? < > @"},
         {}},
    };
    store.save_account_type("Bob", "RuneLite");
    for (const Case& c : cases) {
        // Each case gets its own machine, so steps() holds only its commands. The store is shared
        // by all of them, so a type carried over by any refusal would show in the file at the end.
        Machine fresh;
        FakeUi box_ui;
        EXPECT_FALSE(do_rename(fresh.runner, box_ui, store, c.old_name, c.typed)) << c.typed;
        EXPECT_EQ(box_ui.boxes, (std::vector<ShownBox>{c.box})) << c.typed;
        EXPECT_EQ(fresh.steps(), c.steps) << c.typed;
    }
    std::string text;
    std::ifstream(store.path()) >> std::noskipws >> text;
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(std::ifstream(store.path()).rdbuf()), {}),
              "{\n  \"Bob\": \"RuneLite\"\n}");  // nothing was carried anywhere
}

TEST_F(Rename, RenamesMovesTheHidingValueAndCarriesTheType) {
    store.save_account_type("skiller01", "RuneLite");
    std::vector<std::pair<std::string, std::string>> told;
    RenameHooks hooks;
    hooks.renamed = [&](const std::string& from, const std::string& to) { told.emplace_back(from, to); };
    EXPECT_TRUE(do_rename(m.runner, ui, store, "skiller01", "  skiller02 ", hooks));
    // The guard hears of it once, with the trimmed new name.
    EXPECT_EQ(told, (std::vector<std::pair<std::string, std::string>>{{"skiller01", "skiller02"}}));
    // The hiding value is touched only after the rename itself: the old name's value is deleted
    // first, then one is added for the new name.
    EXPECT_EQ(m.steps(), (std::vector<std::string>{"admins", "exists?", "rename", "reg delete skiller01",
                                                   "reg add skiller02"}));
    EXPECT_EQ(ui.boxes, (std::vector<ShownBox>{{"success", "Success", "Account renamed:\nskiller01 \u2192 skiller02"}}));
    // A name without an entry gets another type, as FailureDetails shows, so this one can only
    // have been carried over.
    EXPECT_EQ(store.get_account_type("skiller02"), "RuneLite");
    EXPECT_EQ(store.get_account_type("skiller01"), "RuneLite");  // entries are never deleted
    // Both names are data, the new name trimmed; reg gets them as arguments.
    EXPECT_EQ(script_of(m.runner.commands.at(2)), rename_user_script("skiller01", "skiller02"));
    // /f keeps reg.exe from asking before it overwrites a value, a question that nobody would
    // answer.
    EXPECT_EQ(m.runner.commands.at(4).args,
              (std::vector<std::string>{"add", kSignInHidingKey, "/v", "skiller02", "/t", "REG_DWORD", "/d", "0", "/f"}));
}

TEST_F(Rename, NamesReachTheScriptsOnlyAsLiterals) {
    const std::string s = rename_user_script("O'Brien", "Ali '; Remove-LocalUser x");
    // The quote after "Ali " is doubled, so the literal does not end there and the text behind the
    // semicolon stays part of the new name.
    EXPECT_NE(s.find("-Name 'O''Brien' -NewName 'Ali ''; Remove-LocalUser x'"), std::string::npos) << s;
    EXPECT_NE(user_exists_script("it's").find("-eq 'it''s'"), std::string::npos);
}

TEST_F(Rename, FailureDetails) {
    struct Case {
        const char* what;
        CommandResult answer;
        std::string detail;
    } cases[] = {
        {"non-zero exit", FakeRunner::fail(1, "Rename-LocalUser : Access denied."),
         "the rename command failed (exit status 1)"},
        {"no marker, output", FakeRunner::ok("something else\r\n"), "something else"},
        {"no marker, error output only",
         [] { auto r = FakeRunner::ok(""); r.err = "Set-LocalUser : nope\r\n"; return r; }(), "Set-LocalUser : nope"},
        {"no marker, nothing at all", FakeRunner::ok(""), "PowerShell gave no answer"},
    };
    for (const Case& c : cases) {
        Machine fresh;
        fresh.rename_answer = c.answer;
        FakeUi box_ui;
        store.save_account_type("Bob", "RuneLite");
        bool told = false;
        bool abandoned = false;
        RenameHooks hooks;
        hooks.renamed = [&](const std::string&, const std::string&) { told = true; };
        hooks.not_renamed = [&] { abandoned = true; };
        EXPECT_FALSE(do_rename(fresh.runner, box_ui, store, "Bob", "new one", hooks))
            << c.what;
        EXPECT_FALSE(told) << c.what;  // the guard stays with the old name
        EXPECT_TRUE(abandoned) << c.what;  // and decides again
        EXPECT_EQ(box_ui.boxes, (std::vector<ShownBox>{{"error", "Rename Failed", "Could not rename account:\n" + c.detail}}))
            << c.what;
        // Neither the hiding value nor the type moved.
        EXPECT_EQ(fresh.steps(), (std::vector<std::string>{"admins", "exists?", "rename"})) << c.what;
        EXPECT_EQ(store.get_account_type("new one"), "Jagex") << c.what;
    }
}

// A rename command that cannot run (no thread for the pipes) is a failed
// rename like any other: the guard, told the rename was starting, hears that
// it was abandoned and decides again.
TEST_F(Rename, ARenameCommandThatCannotRunIsAbandoned) {
    FakeRunner runner([this](const Command& c) {
        if (script_of(c) != rename_user_script("Bob", "Ali")) return m.answer(c);
        CommandResult r;
        r.start_error = "no thread for the pipes";
        return r;
    });
    int starting = 0, abandoned = 0;
    RenameHooks hooks;
    hooks.starting = [&](const std::string&, const std::string&) { ++starting; };
    hooks.not_renamed = [&] { ++abandoned; };
    EXPECT_FALSE(do_rename(runner, ui, store, "Bob", "Ali", hooks));
    EXPECT_EQ(starting, 1);
    EXPECT_EQ(abandoned, 1);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].title, "Rename Failed");
    EXPECT_NE(ui.boxes[0].msg.find("no thread for the pipes"), std::string::npos) << ui.boxes[0].msg;
}

TEST_F(Rename, ExistenceCheckThatCannotRunIsAnError) {
    FakeRunner runner([](const Command& c) {
        if (script_of(c) == admin_members_script()) return FakeRunner::ok("\"Admin\"");
        // Unlike NOPE, a command that did not start says nothing about whether the name is free,
        // so the rename may not go on.
        CommandResult r;
        r.start_error = "no such program";
        return r;
    });
    EXPECT_FALSE(do_rename(runner, ui, store, "Bob", "Ali"));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].title, "Error");
    // rfind from position 0 can match only at the very start, so this tests the prefix and leaves
    // the rest of the message open.
    EXPECT_EQ(ui.boxes[0].msg.rfind("Failed to validate new name:\n", 0), 0u) << ui.boxes[0].msg;
}

TEST_F(Rename, ARegThatCannotStartIsShownAndTheTypeStillFollows) {
    FakeRunner runner([this](const Command& c) {
        if (c.program == system_tool_path("reg.exe")) return CommandResult{};
        return m.answer(c);
    });
    store.save_account_type("Bob", "RuneLite");
    EXPECT_TRUE(do_rename(runner, ui, store, "Bob", "Ali"));
    int regs = 0;
    for (const Command& c : runner.commands) regs += c.program == system_tool_path("reg.exe");
    EXPECT_EQ(regs, 1);  // the add is skipped
    EXPECT_EQ(store.get_account_type("Ali"), "RuneLite");
    EXPECT_EQ(ui.boxes, (std::vector<ShownBox>{{"error", "Error",
                                                "Renamed to 'Ali', but its sign-in hiding value could not be moved: "
                                                "reg.exe could not be started."}}));
}

// A type that cannot be saved (a full disk, a store held open) is never a
// plain "Success": the box says so, the record stays, and the next start
// carries the type over to the new name.
TEST_F(Rename, ATypeThatCannotBeSavedIsShownAndFinishedByTheNextStart) {
    store.save_account_type("Bank Mule", "RuneLite");
    m.users.push_back("Bank Mule");
    UnfinishedSetups record(dir.str());
    const std::string good = test::read_text(store.path());
    fs::remove(store.path());
    fs::create_directory(store.path());  // cannot be read or replaced
    RenameHooks hooks;
    hooks.record = &record;
    EXPECT_TRUE(do_rename(m.runner, ui, store, "Bank Mule", "Bank Mule2", hooks));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].title, "Error");
    EXPECT_EQ(ui.boxes[0].msg.rfind("Renamed to 'Bank Mule2', but its account type could not be saved: ", 0), 0u)
        << ui.boxes[0].msg;
    EXPECT_NE(ui.boxes[0].msg.find("The next start tries again."), std::string::npos);
    const UnfinishedEntry entry = UnfinishedEntry::rename("Bank Mule", "Bank Mule2");
    EXPECT_EQ(record.entries(), std::vector<UnfinishedEntry>{entry});

    // The next start, with the store writable again and Windows knowing the
    // new name.
    fs::remove(store.path());
    test::write_text(store.path(), good);
    m.users.push_back("Bank Mule2");
    m.runner.commands.clear();
    finish_unfinished_renames(m.runner, ui, store, record);
    EXPECT_EQ(m.steps(), (std::vector<std::string>{"exists?", "reg delete Bank Mule", "reg add Bank Mule2"}));
    EXPECT_EQ(store.get_account_type("Bank Mule2"), "RuneLite");
    EXPECT_TRUE(record.entries().empty());
    EXPECT_EQ(ui.lines, std::vector<std::string>{"[INFO] The rename of 'Bank Mule' to 'Bank Mule2' did not finish; its "
                                                 "sign-in hiding value and account type now follow the new name.\n"});
}

// A recorded rename that Windows never made goes without a word; one whose
// new name cannot be looked up stays for the next start.
TEST_F(Rename, ARecordedRenameWindowsNeverMadeIsDropped) {
    UnfinishedSetups record(dir.str());
    ASSERT_TRUE(record.add(UnfinishedEntry::rename("Bob", "Ali")));
    FakeRunner broken([](const Command&) { return CommandResult{}; });
    finish_unfinished_renames(broken, ui, store, record);
    EXPECT_EQ(record.entries().size(), 1u);
    ASSERT_EQ(ui.lines.size(), 1u);
    EXPECT_EQ(ui.lines[0].rfind("[ERROR] The rename of 'Bob' to 'Ali' did not finish, and the new name could not be "
                                "looked up", 0), 0u) << ui.lines[0];
    ui.lines.clear();
    finish_unfinished_renames(m.runner, ui, store, record);
    EXPECT_EQ(m.steps(), std::vector<std::string>{"exists?"});
    EXPECT_TRUE(record.entries().empty());
    EXPECT_TRUE(ui.lines.empty());
    EXPECT_EQ(store.stored_type("Ali"), std::nullopt);
}

// The record is written before Windows is asked; a rename Windows refused
// leaves none (the new name does not exist), one it half made keeps it.
TEST_F(Rename, ARenameIsRecordedBeforeItsCommandAndClearedAfterItsLastStep) {
    UnfinishedSetups record(dir.str());
    RenameHooks hooks;
    hooks.record = &record;
    std::vector<UnfinishedEntry> seen;
    hooks.starting = [&](const std::string&, const std::string&) { seen = record.entries(); };
    EXPECT_TRUE(do_rename(m.runner, ui, store, "Bob", "Ali", hooks));
    EXPECT_EQ(seen, std::vector<UnfinishedEntry>{UnfinishedEntry::rename("Bob", "Ali")});
    EXPECT_TRUE(record.entries().empty());

    Machine refused;
    refused.rename_answer = FakeRunner::fail(1, "Rename-LocalUser : Access denied.");
    EXPECT_FALSE(do_rename(refused.runner, ui, store, "skiller01", "sk2", hooks));
    EXPECT_TRUE(record.entries().empty());

    // Renamed, but its full name failed: Windows has the new name from the
    // rename command on.
    Machine half;
    bool renamed = false;
    FakeRunner half_runner([&](const Command& c) {
        if (script_of(c) == user_exists_script("sk3")) return FakeRunner::ok(renamed ? "EXISTS\r\n" : "NOPE\r\n");
        if (script_of(c) == rename_user_script("skiller01", "sk3")) {
            renamed = true;
            return FakeRunner::fail(1, "Set-LocalUser : Access denied.");
        }
        return half.answer(c);
    });
    EXPECT_FALSE(do_rename(half_runner, ui, store, "skiller01", "sk3", hooks));
    EXPECT_EQ(record.entries(), std::vector<UnfinishedEntry>{UnfinishedEntry::rename("skiller01", "sk3")});
}

}  // namespace
}  // namespace zorv
