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

class CreateAccount : public ::testing::Test {
protected:
    CreateAccountDeps deps() {
        CreateAccountDeps d{runner, ui, ui, store, {}, {}, {}, {}, {}};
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
        return d;
    }
    static bool is_reg(const Command& c) { return c.program == system_tool_path("reg.exe"); }

    test::TempDir tmp;
    AccountTypeStore store{tmp.str()};
    // The creation script's own line proves the user was made.
    FakeRunner runner{[](const Command& c) { return FakeRunner::ok(is_reg(c) ? "" : kUserCreatedLine); }};
    test::FakeUi ui;
    std::vector<std::string> steps;
    int admin_calls = 0;
};

TEST_F(CreateAccount, InputIsReadTrimmedAndThePasswordAsTyped) {
    CreateInput in = read_create_input(" \t Zed O'Hara \xC2\xA0", "  pass word ", "RuneLite");
    EXPECT_EQ(in.name, "Zed O'Hara");
    EXPECT_EQ(in.password, "  pass word ");
    EXPECT_EQ(in.type, "RuneLite");
}

TEST_F(CreateAccount, RefusalsComeBeforeAnythingRuns) {
    struct Case {
        const char* name;
        const char* password;
        const char* title;
        const char* message_part;
        bool admins_asked;
    };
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
        admin_calls = 0;
        EXPECT_EQ(submit_create_account(read_create_input(c.name, c.password, "Jagex"), deps()),
                  SubmitOutcome::Refused);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].kind, "native-error");
        EXPECT_EQ(ui.boxes[0].title, c.title);
        EXPECT_NE(ui.boxes[0].msg.find(c.message_part), std::string::npos) << ui.boxes[0].msg;
        EXPECT_EQ(admin_calls, c.admins_asked ? 1 : 0);
    }
    EXPECT_TRUE(runner.commands.empty());
    EXPECT_TRUE(steps.empty());
}

TEST_F(CreateAccount, CreationRunsItsStepsInOrder) {
    const std::string password = " p'w \"$x` \xD8\xB3 ";
    CreateInput in = read_create_input("  Zed O'Hara ", password, "RuneLite");
    ASSERT_EQ(submit_create_account(in, deps()), SubmitOutcome::Created);

    ASSERT_EQ(runner.commands.size(), 2u);
    const Command& ps = runner.commands[0];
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

    const Command& reg = runner.commands[1];
    EXPECT_EQ(reg.program, system_tool_path("reg.exe"));
    EXPECT_EQ(reg.args, (std::vector<std::string>{"add", kSignInHidingKey, "/v", "Zed O'Hara", "/t", "REG_DWORD",
                                                  "/d", "0", "/f"}));
    for (const Command& c : runner.commands)
        for (const std::string& a : c.args) EXPECT_EQ(a.find(password), std::string::npos);

    EXPECT_EQ(store.get_account_type("Zed O'Hara"), "RuneLite");
    EXPECT_EQ(steps, (std::vector<std::string>{"provision Zed O'Hara|" + password, "focus", "close", "load"}));
    EXPECT_TRUE(ui.boxes.empty());  // the success box comes 50 ms later
    ui.drain();
    EXPECT_EQ(ui.boxes, (std::vector<test::ShownBox>{{"success", "Success", "Account 'Zed O'Hara' created successfully!"}}));
}

TEST_F(CreateAccount, FailuresNameTheStepAndNeverThePassword) {
    const std::string password = "hunter2";
    struct Case {
        const char* what;
        std::function<CommandResult(const Command&)> answer;
        std::string message;
        size_t commands;
    };
    const Case cases[] = {
        {"user exists",
         [&](const Command& c) {
             return is_reg(c) ? FakeRunner::ok("")
                              : FakeRunner::fail(1, "New-LocalUser: User hunter2 already exists.\r\n");
         },
         "Failed to create Account:\nCreating the Windows user failed (exit status 1): New-LocalUser: User ******** "
         "already exists.",
         1},
        {"PowerShell printed nothing (exit 0)", [&](const Command&) { return FakeRunner::ok(""); },
         "Failed to create Account:\nPowerShell gave no answer", 1},
        {"another line than the script's own", [&](const Command&) { return FakeRunner::ok("User created\r\n"); },
         "Failed to create Account:\nPowerShell gave no answer", 1},
        {"reg fails",
         [&](const Command& c) {
             return is_reg(c) ? FakeRunner::fail(1, "ERROR: Access is denied.\r\n")
                              : FakeRunner::ok("WARNING: slow\r\nUser created.\r\n");
         },
         "Failed to create Account:\nHiding the account from the sign-in screen (reg add) failed (exit status 1): "
         "ERROR: Access is denied.",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeRunner r(c.answer);
        ui.boxes.clear();
        steps.clear();
        CreateAccountDeps d = deps();
        CreateAccountDeps d2{r, ui, ui, store, d.admins, d.start_provisioning, d.focus_main, d.close_dialog, d.load_users};
        EXPECT_EQ(submit_create_account(read_create_input("hunter2", password, "RuneLite"), d2), SubmitOutcome::Failed);
        EXPECT_EQ(r.commands.size(), c.commands);
        EXPECT_EQ(ui.boxes, (std::vector<test::ShownBox>{{"error", "Error", c.message}}));
        EXPECT_TRUE(steps.empty());  // not provisioned, dialog kept open
        EXPECT_EQ(store.get_account_type("hunter2"), "Jagex");
    }
}

TEST_F(CreateAccount, TypeThatCannotBeSavedStopsBeforeProvisioning) {
    test::write_text(tmp.path() / "accounts_types.json", "[1, 2]");
    EXPECT_EQ(submit_create_account(read_create_input("Zed", "pw", "RuneLite"), deps()), SubmitOutcome::Failed);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].msg.rfind("Failed to create Account:\nSaving the account type failed: ", 0), 0u);
    EXPECT_TRUE(steps.empty());
}

// A damaged store found by the creation is set aside with a line in the log
// box; the creation goes on with the new entry alone.
TEST_F(CreateAccount, DamagedTypeStoreIsKeptAndTheLogSaysWhere) {
    test::write_text(tmp.path() / "accounts_types.json", "{\"Bob\": \"RuneLite\", \"Al");
    ASSERT_EQ(submit_create_account(read_create_input("Zed", "pw", "RuneLite"), deps()), SubmitOutcome::Created);
    const std::string copy = store.path() + ".damaged";
    EXPECT_EQ(ui.lines, std::vector<std::string>{damaged_store_line(copy)});
    EXPECT_EQ(test::read_text(copy), "{\"Bob\": \"RuneLite\", \"Al");
    EXPECT_EQ(store.get_account_type("Zed"), "RuneLite");
}

TEST(RedactSecret, WholeOccurrencesOfShortSecretsEveryOccurrenceOfLongerOnes) {
    struct Case {
        const char* text;
        const char* secret;
        const char* want;
    };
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
