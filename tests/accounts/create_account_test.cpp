// Submitting the creation dialog: the checks, the commands and what follows,
// with a scripted runner and a fake user interface.
#include "core/redact_secret.h"
#include "accounts/create_account.h"

#include <gtest/gtest.h>

#include "core/system_tools.h"
#include "core/ps_command.h"
#include "support/fake_runner.h"
#include "support/fake_ui.h"
#include "support/temp_dir.h"

namespace zorv {
namespace {

using test::FakeRunner;

// What each command of a creation answers in these tests: the name is free,
// every step succeeds; a test sets a step's failure.
struct CreationAnswers {
    std::string exists = "NOPE\r\n";
    CommandResult create = FakeRunner::ok(std::string("WARNING: slow\r\n") + kUserCreatedLine + "\r\n");
    CommandResult reg_add = FakeRunner::ok("");
    CommandResult remove = FakeRunner::ok("REMOVED\r\n");

    CommandResult operator()(const Command& c) const {
        const std::string script = test::script_of(c);
        if (c.program == system_tool_path("reg.exe"))
            return c.args.at(0) == "add" ? reg_add : FakeRunner::fail(1, "ERROR: not found");
        if (script.find("'EXISTS'") != std::string::npos) return FakeRunner::ok(exists);
        if (script.find("Remove-LocalUser") != std::string::npos) return remove;
        return create;
    }
};

enum class Step { Exists, Create, RegAdd, RemoveUser, RegDelete, Other };
Step step_of(const Command& c) {
    const std::string script = test::script_of(c);
    if (c.program == system_tool_path("reg.exe")) return c.args.at(0) == "add" ? Step::RegAdd : Step::RegDelete;
    if (script.find("'EXISTS'") != std::string::npos) return Step::Exists;
    if (script.find("Remove-LocalUser") != std::string::npos) return Step::RemoveUser;
    if (script.find("New-LocalUser") != std::string::npos) return Step::Create;
    return Step::Other;
}
std::vector<Step> steps_of(const std::vector<Command>& commands) {
    std::vector<Step> out;
    for (const Command& c : commands) out.push_back(step_of(c));
    return out;
}

class CreateAccount : public ::testing::Test {
protected:
    CreateAccountDeps deps(CommandRunner& r) {
        CreateAccountDeps d{r, ui, ui, store, {}, {}, {}, {}, {}};
        d.admins = [this] {
            ++admin_calls;
            return AdminSet{"tester", "\xC3\xA9lise"};
        };
        d.start_provisioning = [this](const std::string& n, const std::string& p) {
            steps.push_back("provision " + n + "|" + p);
            return true;
        };
        d.focus_main = [this] { steps.push_back("focus"); };
        d.close_dialog = [this] { steps.push_back("close"); };
        d.load_users = [this] { steps.push_back("load"); };
        d.record = &record;
        return d;
    }
    CreateAccountDeps deps() { return deps(runner); }

    test::TempDir tmp;
    AccountTypeStore store{tmp.str()};
    UnfinishedSetups record{tmp.str()};
    CreationAnswers answers;
    FakeRunner runner{[this](const Command& c) { return answers(c); }};
    test::FakeUi ui;
    std::vector<std::string> steps;
    int admin_calls = 0;
};

TEST_F(CreateAccount, InputIsReadTrimmedAndThePasswordAsTyped) {
    // The outer blanks include a tab and a UTF-8 no-break space, so trimming plain spaces alone
    // would not pass. The apostrophe and the inner space survive.
    CreateInput in = read_create_input(" \t Zed O'Hara \xC2\xA0", "  pass word ", "RuneLite");
    EXPECT_EQ(in.name, "Zed O'Hara");
    EXPECT_EQ(in.password, "  pass word ");
    EXPECT_EQ(in.type, "RuneLite");
}

// Covers both kinds of refusal: malformed input, and a well-formed name that belongs to an
// administrator.
TEST_F(CreateAccount, RefusalsComeBeforeAnythingRuns) {
    struct Case {
        const char* name;
        const char* password;
        const char* title;
        const char* message_part;
        bool admins_asked;
    };
    // `admins_asked` pins the order of the checks: the administrators are looked up only once the
    // input itself is acceptable. In the last two cases the lookup runs and the name matches
    // despite its case, É against é included.
    const Case cases[] = {
        {"", "pw", "Input Error", "Account and password cannot be empty!", false},
        {"Zed", "", "Input Error", "Account and password cannot be empty!", false},
        {"abcdefghijklmnopqrstu", "pw", "Input Error", "20 characters", false},
        {"..", "pw", "Input Error", "dots or spaces", false},
        {"a/b", "pw", "Input Error", "\" / \\", false},
        {"con:", "pw", "Input Error", ":", false},
        {"TESTER", "pw", "Admin Exists", "This username is reserved for admin.", true},
        {"\xC3\x89LISE", "pw", "Admin Exists", "This username is reserved for admin.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.boxes.clear();
        // Reset for each case, so the count below is 0 or 1 for this submission alone.
        admin_calls = 0;
        EXPECT_EQ(submit_create_account(read_create_input(c.name, c.password, "Jagex"), deps()),
                  SubmitOutcome::Refused);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].kind, "native-error");
        EXPECT_EQ(ui.boxes[0].title, c.title);
        EXPECT_NE(ui.boxes[0].msg.find(c.message_part), std::string::npos) << ui.boxes[0].msg;
        EXPECT_EQ(admin_calls, c.admins_asked ? 1 : 0);
    }
    // Checked once after the loop: none of the cases may have started a command or reached a
    // callback.
    EXPECT_TRUE(runner.commands.empty());
    EXPECT_TRUE(steps.empty());
}

TEST_F(CreateAccount, CreationRunsItsStepsInOrder) {
    const std::string password = " p'w \"$x` \xD8\xB3 ";
    CreateInput in = read_create_input("  Zed O'Hara ", password, "RuneLite");
    ASSERT_EQ(submit_create_account(in, deps()), SubmitOutcome::Created);

    ASSERT_EQ(steps_of(runner.commands), (std::vector<Step>{Step::Exists, Step::Create, Step::RegAdd}));
    EXPECT_NE(test::script_of(runner.commands[0]).find("$_.Name -eq 'Zed O''Hara'"), std::string::npos);
    const Command& ps = runner.commands[1];
    EXPECT_EQ(ps.program, system_tool_path("powershell.exe"));
    EXPECT_EQ(std::vector<std::string>(ps.args.begin(), ps.args.end() - 1),
              (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-WindowStyle",
                                        "Hidden", "-Command"}));
    EXPECT_EQ(ps.stdin_data, ps_secret_stdin(password));
    EXPECT_FALSE(ps.timeout_s.has_value());
    const std::string script = test::script_of(ps);
    EXPECT_NE(script.find("New-LocalUser -Name 'Zed O''Hara' -Password $sec -FullName 'Zed O''Hara' -PasswordNeverExpires"),
              std::string::npos);
    EXPECT_NE(script.find("Add-LocalGroupMember -SID 'S-1-5-32-545' -Member $u"), std::string::npos);

    const Command& reg = runner.commands[2];
    EXPECT_EQ(reg.program, system_tool_path("reg.exe"));
    EXPECT_EQ(reg.args, (std::vector<std::string>{"add", kSignInHidingKey, "/v", "Zed O'Hara", "/t", "REG_DWORD",
                                                  "/d", "0", "/f"}));
    for (const Command& c : runner.commands)
        for (const std::string& a : c.args) EXPECT_EQ(a.find(password), std::string::npos);

    EXPECT_EQ(store.get_account_type("Zed O'Hara"), "RuneLite");
    // The creation's record has become the set-up's.
    EXPECT_EQ(record.entries(), std::vector<UnfinishedEntry>{UnfinishedEntry::setup("Zed O'Hara")});
    EXPECT_EQ(steps, (std::vector<std::string>{"provision Zed O'Hara|" + password, "focus", "close", "load"}));
    EXPECT_TRUE(ui.boxes.empty());  // the success box comes 50 ms later
    ui.drain();
    EXPECT_EQ(ui.boxes, (std::vector<test::ShownBox>{{"success", "Success", "Account 'Zed O'Hara' created successfully!"}}));
}

// A step that fails undoes what the creation made before it: the user (when
// there is one), its hiding value, its type entry as it was; the record goes.
TEST_F(CreateAccount, AFailedStepUndoesWhatTheCreationMade) {
    const std::string password = "hunter2";
    const std::vector<Step> undone = {Step::RemoveUser, Step::RegDelete};
    struct Case {
        const char* what;
        std::function<void(CreationAnswers&, const test::TempDir&)> fault;
        std::string detail;
        std::vector<Step> after_create;
    };
    const Case cases[] = {
        {"user creation fails",
         [](CreationAnswers& a, const test::TempDir&) {
             a.create = FakeRunner::fail(1, "Add-LocalGroupMember: hunter2 Access denied.\r\n");
         },
         "Creating the Windows user failed (exit status 1): Add-LocalGroupMember: ******** Access denied.", undone},
        {"PowerShell printed nothing (exit 0)", [](CreationAnswers& a, const test::TempDir&) { a.create = FakeRunner::ok(""); },
         "PowerShell gave no answer", undone},
        {"another line than the script's own",
         [](CreationAnswers& a, const test::TempDir&) { a.create = FakeRunner::ok("User created\r\n"); },
         "PowerShell gave no answer", undone},
        {"reg add fails",
         [](CreationAnswers& a, const test::TempDir&) { a.reg_add = FakeRunner::fail(1, "ERROR: Access is denied.\r\n"); },
         "Hiding the account from the sign-in screen (reg add) failed (exit status 1): ERROR: Access is denied.",
         {Step::RegAdd, Step::RemoveUser, Step::RegDelete}},
        {"type cannot be saved",
         [](CreationAnswers&, const test::TempDir& t) { test::write_text(t.path() / "accounts_types.json", "[1, 2]"); },
         "Saving the account type failed: accounts_types.json does not hold a JSON object",
         {Step::RegAdd, Step::RemoveUser, Step::RegDelete}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir t;
        AccountTypeStore s{t.str()};
        UnfinishedSetups rec{t.str()};
        CreationAnswers a;
        c.fault(a, t);
        FakeRunner r([&a](const Command& cmd) { return a(cmd); });
        ui.boxes.clear();
        steps.clear();
        CreateAccountDeps d = deps(r);
        CreateAccountDeps d2{r, ui, ui, s, d.admins, d.start_provisioning, d.focus_main, d.close_dialog, d.load_users, &rec};
        EXPECT_EQ(submit_create_account(read_create_input("hunter2", password, "RuneLite"), d2), SubmitOutcome::Failed);
        std::vector<Step> want = {Step::Exists, Step::Create};
        want.insert(want.end(), c.after_create.begin(), c.after_create.end());
        EXPECT_EQ(steps_of(r.commands), want);
        EXPECT_EQ(ui.boxes, (std::vector<test::ShownBox>{
                                {"error", "Error", "Failed to create Account:\n" + c.detail +
                                                       "\n\nNothing of the account was kept."}}));
        EXPECT_TRUE(steps.empty());  // not provisioned, dialog kept open
        EXPECT_EQ(s.stored_type("hunter2"), std::nullopt);
        EXPECT_TRUE(rec.entries().empty());
    }
}

TEST_F(CreateAccount, ANameInUseIsRefusedBeforeAnythingIsRecordedOrMade) {
    answers.exists = "EXISTS\r\n";
    EXPECT_EQ(submit_create_account(read_create_input("Bob", "pw", "RuneLite"), deps()), SubmitOutcome::Failed);
    EXPECT_EQ(steps_of(runner.commands), std::vector<Step>{Step::Exists});
    EXPECT_EQ(ui.boxes, (std::vector<test::ShownBox>{
                            {"error", "Error",
                             "Failed to create Account:\nCreating the Windows user failed: a local user named 'Bob' "
                             "already exists."}}));
    EXPECT_TRUE(record.entries().empty());
}

// Without its record a creation could not be undone after a kill: it does
// not begin.
TEST_F(CreateAccount, ACreationThatCannotBeRecordedChangesNothing) {
    test::write_text(tmp.path() / kUnfinishedSetupsFile / "x", "");  // a folder where the record goes
    EXPECT_EQ(submit_create_account(read_create_input("Zed", "pw", "RuneLite"), deps()), SubmitOutcome::Failed);
    EXPECT_EQ(steps_of(runner.commands), std::vector<Step>{Step::Exists});
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].msg.rfind("Failed to create Account:\nThe creation could not be recorded (", 0), 0u);
    EXPECT_NE(ui.boxes[0].msg.find("nothing was changed."), std::string::npos);
}

// When the undo fails too, the record stays and the box says the next start
// removes the account; that start does, and puts the old type entry back.
TEST_F(CreateAccount, AnUndoThatFailsIsLeftToTheNextStart) {
    store.save_account_type("Zed", "RuneLite");  // an earlier account of the name, removed since
    answers.reg_add = FakeRunner::fail(1, "ERROR: Access is denied.\r\n");
    answers.remove = FakeRunner::fail(1, "Access denied.\r\n");
    EXPECT_EQ(submit_create_account(read_create_input("Zed", "pw", "Jagex"), deps()), SubmitOutcome::Failed);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_NE(ui.boxes[0].msg.find("\n\nThe account 'Zed' could not be removed again (Removing the Windows user "
                                   "failed (exit status 1): Access denied.); the next start removes it."),
              std::string::npos)
        << ui.boxes[0].msg;
    const UnfinishedEntry entry = UnfinishedEntry::create("Zed", "Jagex", std::string("RuneLite"));
    EXPECT_EQ(record.entries(), std::vector<UnfinishedEntry>{entry});

    answers.remove = FakeRunner::ok("REMOVED\r\n");
    runner.commands.clear();
    undo_unfinished_creations(runner, ui, store, record);
    EXPECT_EQ(steps_of(runner.commands), (std::vector<Step>{Step::RemoveUser, Step::RegDelete}));
    EXPECT_EQ(ui.lines, std::vector<std::string>{"[WARN] Creating the account 'Zed' did not finish; what it had made "
                                                 "is removed again.\n"});
    EXPECT_TRUE(record.entries().empty());
    EXPECT_EQ(store.stored_type("Zed"), "RuneLite");
}

// A damaged store found by the creation is set aside with a line in the log
// box; the creation goes on with the new entry alone.
TEST_F(CreateAccount, DamagedTypeStoreIsKeptAndTheLogSaysWhere) {
    // The text breaks off in the middle of a name, so it cannot be parsed as JSON.
    test::write_text(tmp.path() / "accounts_types.json", "{\"Bob\": \"RuneLite\", \"Al");
    ASSERT_EQ(submit_create_account(read_create_input("Zed", "pw", "RuneLite"), deps()), SubmitOutcome::Created);
    const std::string copy = store.path() + ".damaged";
    EXPECT_EQ(ui.lines, std::vector<std::string>{damaged_store_line(copy)});
    // The copy must hold the damaged text unchanged, so that what is left of Bob's entry can still
    // be recovered by hand.
    EXPECT_EQ(test::read_text(copy), "{\"Bob\": \"RuneLite\", \"Al");
    EXPECT_EQ(store.get_account_type("Zed"), "RuneLite");
}

// A short secret such as "pw" is masked only where it stands alone, since replacing it inside
// other words would garble the message. A longer one is masked wherever it occurs, even inside a
// word.
TEST(RedactSecret, WholeOccurrencesOfShortSecretsEveryOccurrenceOfLongerOnes) {
    struct Case {
        const char* text;
        const char* secret;
        const char* want;
    };
    // In "a pw b pwpw" only the first "pw" goes, while "abcdabcd" becomes two masks, 16 asterisks
    // in a row. Digits and the underscore count as word characters, so "e_x e1 1e" keeps every
    // "e". An empty secret leaves the text as it is.
    const Case cases[] = {
        {"a pw b pwpw", "pw", "a ******** b pwpw"},
        {"nothing", "", "nothing"},
        {"x*y", "*", "x********y"},  // no word characters: no boundary asked
        {"Creating the Windows user failed: 'e' is too short", "e",
         "Creating the Windows user failed: '********' is too short"},
        {"e", "e", "********"},
        {"e_x e1 1e", "e", "e_x e1 1e"},
        {"pw:e;e", "e", "pw:********;********"},
        {"caf\xc3\xa9 \xc3\xa9", "\xc3\xa9", "caf\xc3\xa9 ********"},  // é inside a word is a word character
        {"!a! x!a!y", "!a!", "******** x********y"},
        {"New-LocalUser: hunter2 rejected (xhunter2x)", "hunter2",
         "New-LocalUser: ******** rejected (x********x)"},
        {"abcd abcdabcd", "abcd", "******** ****************"},
    };
    for (const Case& c : cases) EXPECT_EQ(redact_secret(c.text, c.secret), c.want) << c.text << " / " << c.secret;
}

}  // namespace
}  // namespace zorv
