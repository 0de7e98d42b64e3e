// Values stay data end to end: names and passwords with every character
// PowerShell, the command interpreter or a shell could act on reach the
// stand-ins of real PowerShell byte for byte (they record what they were
// called with in powershell_calls.jsonl), through the program's own commands
// and the system runner, and a password arrives only on standard input and
// only as a SecureString.
#include <filesystem>
#include <fstream>

#include "accounts/account_names.h"
#include "core/system_tools.h"
#include "launch/runelite_install.h"
#include "platform/text.h"
#include "platform/win_paths.h"
#include "support/program_scripts.h"
#include "winsim_fixture.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using zorv::test::hostile_names;
using zorv::test::hostile_password;

// A recorded SecureString consists of its type and nothing else. Equality with this object
// therefore fails for a plain string, and also for a record that carries any further field.
const json kSecureString = {{"type", "SecureString"}};

// The usual round is forget_calls(), then a command of the program, then calls_of(). Without the
// first step, the counts would include calls from earlier rounds of a loop.
class WinsimValues : public winsim_test::WinsimTest {
protected:
    void SetUp() override {
        WinsimTest::SetUp();
        if (!winsim_test::real_powershell()) GTEST_SKIP() << "needs real PowerShell (installed by scripts/test with the .NET SDK)";
    }

    std::string calls_file() const { return dir() + "/powershell_calls.jsonl"; }
    // The calls of one command since the last forget_calls().
    std::vector<json> calls_of(const std::string& command) {
        // The log holds one JSON object to a line, and the result keeps the order of the calls. A
        // log that does not exist reads as no lines, so after forget_calls() an empty vector means
        // the command was not called.
        std::vector<json> out;
        std::ifstream in(calls_file(), std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            json j = json::parse(line);
            if (j["command"] == command) out.push_back(j["parameters"]);
        }
        return out;
    }
    // Removing a file that is not there is no error, so this may be called before anything has
    // been recorded.
    void forget_calls() { fs::remove(calls_file()); }

    // Runs the program's command; the password, when there is one, must
    // appear in none of its arguments.
    zorv::CommandResult run_program(const zorv::Command& c) {
        // Only the arguments are searched, since standard input is where the password is meant to
        // be.
        for (const std::string& a : c.args) EXPECT_EQ(a.find(hostile_password()), std::string::npos) << "a password in the command line";
        return run(c);
    }
    // A user as the machine would hold it, whatever Windows thinks of the name.
    void add_user(const std::string& name, int rid) {
        // The entry is written straight into the state, past the name checks of New-LocalUser. The
        // rid ends the SID, so 2000 gives S-1-5-21-7-7-7-2000; each user added in a test needs its
        // own, or two would share a SID.
        edit_state([&](json& m) {
            m["users"].push_back({{"name", name}, {"full_name", name}, {"description", ""}, {"enabled", true},
                                  {"sid", "S-1-5-21-7-7-7-" + std::to_string(rid)}, {"salt", ""}, {"password_hash", ""}});
        });
    }
    // Nothing the stand-ins recorded, nor the machine, holds the password.
    void expect_password_nowhere() {
        std::ifstream in(calls_file(), std::ios::binary);
        const std::string calls((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // JSON needs no escape for either of these characters, whereas a longer piece could be
        // recorded in an escaped form and be missed.
        EXPECT_EQ(calls.find("p'"), std::string::npos) << calls;
        EXPECT_EQ(state().dump().find(hostile_password()), std::string::npos);
    }
};

TEST_F(WinsimValues, CreationTakesTheNameAsTypedAndThePasswordAsASecureString) {
    const std::string pw = hostile_password();
    for (const std::string& name : hostile_names()) {
        SCOPED_TRACE(json(name).dump());
        forget_calls();
        zorv::CommandResult r = run_program(zorv::create_user_command(name, pw));
        std::vector<json> made = calls_of("New-LocalUser");
        ASSERT_EQ(made.size(), 1u) << r.err;
        EXPECT_EQ(made[0]["Name"], name);
        EXPECT_EQ(made[0]["FullName"], name);
        EXPECT_EQ(made[0]["Password"], kSecureString);
        EXPECT_EQ(made[0]["PasswordNeverExpires"], true);
        expect_password_nowhere();
        if (zorv::windows_name_problem(name)) {
            EXPECT_EQ(r.exit_code, 1) << "Windows refuses the name";
            continue;
        }
        ASSERT_EQ(r.exit_code, 0) << r.err;
        std::vector<json> added = calls_of("Add-LocalGroupMember");
        ASSERT_EQ(added.size(), 1u);
        EXPECT_EQ(added[0]["SID"], "S-1-5-32-545");
        EXPECT_EQ(added[0]["Member"][0]["Name"], name);
    }
    // The password the user got is the one typed, byte for byte.
    const std::string& user = hostile_names()[0];
    forget_calls();
    zorv::CommandResult r = run_program(zorv::password_check_command(user, pw));
    EXPECT_NE(r.out.find("OK"), std::string::npos) << r.out << r.err;
    std::vector<json> started = calls_of("Start-Process");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0]["Credential"], (json{{"type", "PSCredential"}, {"UserName", user}, {"Password", kSecureString}}));
    EXPECT_EQ(started[0]["ArgumentList"], (json{"/c", "exit 0"}));
    r = run_program(zorv::password_check_command(user, pw.substr(0, pw.size() - 1)));
    EXPECT_NE(r.out.find("BAD_PASSWORD"), std::string::npos) << "the trailing space is part of it";
    expect_password_nowhere();
}

TEST_F(WinsimValues, RemovalTakesTheNameAsTyped) {
    int rid = 2000;
    for (const std::string& name : hostile_names()) {
        SCOPED_TRACE(json(name).dump());
        add_user(name, rid++);
        forget_calls();
        zorv::CommandResult r = run_program(zorv::ps_hidden_bypass_command(zorv::remove_local_user_script(name)));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::vector<json> removed = calls_of("Remove-LocalUser");
        ASSERT_EQ(removed.size(), 1u);
        EXPECT_EQ(removed[0]["Name"], json::array({name}));
        const json users = state()["users"];  // kept: a range over a temporary's member would dangle
        for (const json& u : users) EXPECT_NE(u["name"], name);
    }
}

TEST_F(WinsimValues, RenameTakesBothNamesAsTyped) {
    const std::vector<std::string>& names = hostile_names();
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& from = names[i];
        const std::string to = names[(i + 1) % names.size()] + "2";
        SCOPED_TRACE(json(from).dump());
        add_user(from, 3000 + static_cast<int>(i));
        forget_calls();
        run_program(zorv::ps_hidden_bypass_command(zorv::rename_user_script(from, to)));
        std::vector<json> renamed = calls_of("Rename-LocalUser");
        ASSERT_EQ(renamed.size(), 1u);
        EXPECT_EQ(renamed[0]["Name"], from);
        EXPECT_EQ(renamed[0]["NewName"], to);
        // Windows refuses every one of these new names but the first's.
        std::vector<json> set = calls_of("Set-LocalUser");
        if (zorv::windows_name_problem(to)) {
            EXPECT_TRUE(set.empty()) << "Rename-LocalUser failed and -ErrorAction Stop ended the script";
            continue;
        }
        ASSERT_EQ(set.size(), 1u);
        EXPECT_EQ(set[0]["Name"], to);
        EXPECT_EQ(set[0]["FullName"], to);
    }
}

TEST_F(WinsimValues, ExistenceCheckAndProfileLookupCompareTheNameAsTyped) {
    int rid = 4000;
    for (const std::string& name : hostile_names()) {
        SCOPED_TRACE(json(name).dump());
        add_user(name, rid++);
        zorv::CommandResult r = run_program(zorv::ps_hidden_bypass_command(zorv::user_exists_script(name)));
        EXPECT_EQ(zorv::trim(r.out), "EXISTS") << r.err;
        forget_calls();
        r = run_program(zorv::with_utf8_output(zorv::ps_bypass_command(zorv::user_home_dir_script(name))));
        std::vector<json> looked_up = calls_of("Get-LocalUser");
        ASSERT_EQ(looked_up.size(), 1u) << r.err;
        EXPECT_EQ(looked_up[0]["Name"], json::array({name}));
    }
}

TEST_F(WinsimValues, LaunchesStartTheirFilesAsTheNamedUser) {
    const std::string pw = hostile_password();
    for (const std::string& name : hostile_names()) {
        SCOPED_TRACE(json(name).dump());
        const std::string exe = "C:\\Users\\" + name + "\\AppData\\Local\\RuneLite\\RuneLite.exe";
        fs::create_directories(fs::path(zorv::host_path(exe)).parent_path());
        std::ofstream(zorv::host_path(exe)) << "winsim program stand-in\nimage: RuneLite.exe\n";
        forget_calls();
        run_program(zorv::runelite_launch_command(name, pw, zorv::runelite_candidates(name)));
        run_program(zorv::jagex_launch_command(name, pw));
        zorv::Command warm = zorv::ps_hidden_bypass_command(zorv::warm_profile_script(name));
        warm.stdin_data = zorv::ps_secret_stdin(pw);
        run_program(warm);
        std::vector<json> started = calls_of("Start-Process");
        ASSERT_EQ(started.size(), 3u);
        EXPECT_EQ(started[0]["FilePath"], exe);
        EXPECT_EQ(started[1]["FilePath"], zorv::kJagexLauncherPath);
        EXPECT_EQ(started[2]["FilePath"], zorv::system_tool_path("cmd.exe"));
        EXPECT_EQ(started[2]["ArgumentList"], json::array({"/c exit"}));
        for (const json& s : started)
            EXPECT_EQ(s["Credential"], (json{{"type", "PSCredential"}, {"UserName", name}, {"Password", kSecureString}}));
    }
    expect_password_nowhere();
}

TEST_F(WinsimValues, TheInstallerIsStartedByItsPathWithItsSwitches) {
    const std::string folder = dir() + "/it's $(whoami) \xE2\x80\x98q\xE2\x80\x99 %PATH% & ^";
    fs::create_directories(folder);
    const std::string installer = folder + "/RuneLiteSetup.exe";
    std::ofstream(installer) << "winsim installer stand-in\nproduct: RuneLite Launcher\naccepts: /verysilent\n";
    for (const char* args : zorv::kSilentInstallArgs) {
        SCOPED_TRACE(args);
        forget_calls();
        zorv::Command c = zorv::ps_hidden_bypass_command(zorv::silent_install_script(hostile_names()[0], installer, args));
        c.stdin_data = zorv::ps_secret_stdin(hostile_password());
        const zorv::CommandResult r = run_program(c);
        std::vector<json> started = calls_of("Start-Process");
        ASSERT_EQ(started.size(), 1u) << "exit " << r.exit_code << ": " << r.err << r.out;
        EXPECT_EQ(started[0]["FilePath"], installer);
        EXPECT_EQ(started[0]["ArgumentList"], json::array({args}));
    }
}

TEST_F(WinsimValues, TheClipboardGetsAllOfStandardInput) {
    const std::string text = hostile_password() + "\n" + hostile_names()[2] + "\r\n\n";
    zorv::Command c = zorv::ps_bypass_command(zorv::dink_clipboard_script());
    c.stdin_data = text;
    const zorv::CommandResult r = run(c);
    ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
    std::vector<json> set = calls_of("Set-Clipboard");
    ASSERT_EQ(set.size(), 1u) << r.err << r.out;
    EXPECT_EQ(set[0]["Value"], json::array({text}));
}

TEST_F(WinsimValues, ListingsGiveTheNamesBackAsTheyAre) {
    int rid = 5000;
    std::vector<std::string> expected = {"Bank Mule", "main_iron", "pker_alt", "skiller01", "tester"};
    for (const std::string& name : hostile_names()) {
        add_user(name, rid);
        expected.push_back(name);
        edit_state([&](json& m) {
            for (json& g : m["groups"])
                if (g["sid"] == "S-1-5-32-544") g["members"].push_back("S-1-5-21-7-7-7-" + std::to_string(rid));
        });
        ++rid;
    }
    std::sort(expected.begin(), expected.end());

    zorv::CommandResult r = run(zorv::ps_interpreter_command(zorv::list_user_names_script()));
    std::vector<std::string> names = zorv::parse_user_name_listing(r.out).value();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected);

    r = run(zorv::ps_interpreter_command(zorv::list_users_script()));
    std::vector<std::string> listed;
    const std::vector<zorv::UserEntry> users = zorv::parse_user_listing(r.out).value();
    for (const zorv::UserEntry& u : users) {
        EXPECT_EQ(u.Username, u.DisplayName);
        listed.push_back(u.Username);
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected);

    zorv::AdminSet want = {"tester"};
    for (const std::string& name : hostile_names()) want.insert(zorv::to_lower(name));
    EXPECT_EQ(zorv::parse_admin_listing(run(zorv::ps_interpreter_command(zorv::admin_members_script())).out), want);
}

}  // namespace
