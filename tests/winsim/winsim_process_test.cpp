// The sandbox's processes: stand-in clients as real child processes,
// tasklist in the real tool's formats, taskkill and its exit status, the
// exit clean-up script run detached.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "accounts/remove_accounts.h"
#include "accounts/rename_account.h"
#include "core/ps_command.h"
#include "guard/census.h"
#include "guard/exit_cleanup.h"
#include "support/packaged_assets.h"
#include "support/temp_dir.h"
#include "winsim_fixture.h"

namespace {

namespace fs = std::filesystem;
using zorv::CommandResult;
using zorv::Pid;

class WinsimProcessTest : public winsim_test::WinsimTest {
protected:
    void TearDown() override { winsim({"reset"}); }  // ends the stand-ins
    winsim_test::Windowless windowless_;

    Pid start(const std::string& user, const std::string& image = "RuneLite.exe") {
        CommandResult r = winsim({"client", "start", "--user", user, "--image", image});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(std::regex_match(r.out, std::regex("[0-9]+\n"))) << r.out;
        return r.out.empty() ? 0 : std::stoll(r.out);
    }
    std::string listing() {
        CommandResult r = winsim({"tasklist", "/v", "/fo", "csv", "/fi", "IMAGENAME eq RuneLite.exe"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return r.out;
    }
};

TEST_F(WinsimProcessTest, VerboseCsvListingAsTheRealToolPrintsIt) {
    Pid a = start("skiller01");
    Pid b = start("Bank Mule");
    start("skiller01", "JagexLauncher.exe");
    const std::string out = listing();
    const std::string row = "\"RuneLite\\.exe\",\"%1\",\"Console\",\"1\",\"[0-9]{1,3}(,[0-9]{3})* K\",\"Unknown\","
                            "\"ZORV-PC\\\\%2\",\"[0-9]+:[0-9]{2}:[0-9]{2}\",\"N/A\"\r\n";
    auto fill = [&](Pid pid, const std::string& user) {
        return std::regex_replace(std::regex_replace(row, std::regex("%1"), std::to_string(pid)), std::regex("%2"), user);
    };
    const std::string want = "\"Image Name\",\"PID\",\"Session Name\",\"Session#\",\"Mem Usage\",\"Status\","
                             "\"User Name\",\"CPU Time\",\"Window Title\"\r\n" +
                             fill(a, "skiller01") + fill(b, "Bank Mule");
    EXPECT_TRUE(std::regex_match(out, std::regex(want))) << out;
    EXPECT_EQ(zorv::parse_runelite_pids(out, "skiller01"), (std::vector<Pid>{a}));
    EXPECT_EQ(zorv::parse_runelite_pids(out, "bank mule"), (std::vector<Pid>{b}));

    CommandResult list = winsim({"client", "list"});
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 3) << list.out;
}

// A process belongs to its user's SID: after a rename its client lists under
// the new name (and no longer under the old one); after the user is removed,
// under the last name its SID had.
TEST_F(WinsimProcessTest, AClientFollowsItsUsersRenameAndKeepsTheLastNameAfterRemoval) {
    Pid a = start("skiller01");
    ASSERT_EQ(run(zorv::ps_hidden_bypass_command(zorv::rename_user_script("skiller01", "Renamed1"))).exit_code, 0);
    std::string out = listing();
    EXPECT_NE(out.find("\"ZORV-PC\\Renamed1\""), std::string::npos) << out;
    EXPECT_EQ(zorv::parse_runelite_pids(out, "renamed1"), (std::vector<Pid>{a}));
    EXPECT_TRUE(zorv::parse_runelite_pids(out, "skiller01").empty());
    CommandResult by_user = winsim({"tasklist", "/fo", "csv", "/nh", "/fi", "USERNAME eq Renamed1"});
    EXPECT_NE(by_user.out.find(std::to_string(a)), std::string::npos) << by_user.out;
    EXPECT_EQ(winsim({"client", "list"}).out, std::to_string(a) + "\tRuneLite.exe\tRenamed1\n");

    ASSERT_EQ(run(zorv::ps_hidden_bypass_command(zorv::remove_local_user_script("Renamed1"))).exit_code, 0);
    EXPECT_EQ(zorv::parse_runelite_pids(listing(), "renamed1"), (std::vector<Pid>{a}));
}

TEST_F(WinsimProcessTest, NothingMatchingGivesTheInformationalLine) {
    EXPECT_EQ(listing(), "INFO: No tasks are running which match the specified criteria.\r\n");
    EXPECT_TRUE(zorv::parse_runelite_pids(listing(), "skiller01").empty());
    CommandResult bad = winsim({"tasklist", "/fi", "FOO eq 1"});
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_EQ(bad.err, "ERROR: The search filter cannot be recognized.\r\n");
}

TEST_F(WinsimProcessTest, PidFilterAnswersClientsAndLiveHostProcesses) {
    Pid a = start("skiller01");
    CommandResult r = winsim({"tasklist", "/FI", "PID eq " + std::to_string(a)});
    EXPECT_TRUE(zorv::pid_listing_shows_runelite(r.out, a)) << r.out;
    EXPECT_TRUE(r.out.starts_with("\r\nImage Name                     PID Session Name        Session#    Mem Usage\r\n"
                                  "========================= ======== ================ =========== ============\r\n"))
        << r.out;
    // This test process is no client, but a live process answers all the same.
    CommandResult self = winsim({"tasklist", "/FI", "PID eq " + std::to_string(::getpid())});
    EXPECT_NE(self.out.find(std::to_string(::getpid())), std::string::npos) << self.out;
    EXPECT_FALSE(zorv::pid_listing_shows_runelite(self.out, ::getpid()));
}

TEST_F(WinsimProcessTest, TaskkillEndsClientsAndReportsWhatItCouldNotFind) {
    Pid a = start("skiller01");
    Pid b = start("skiller01");
    CommandResult k = winsim({"taskkill", "/PID", std::to_string(a), "/F"});
    EXPECT_EQ(k.exit_code, 0) << k.err;
    EXPECT_EQ(k.out, "SUCCESS: The process with PID " + std::to_string(a) + " has been terminated.\r\n");
    EXPECT_EQ(zorv::parse_runelite_pids(listing(), "skiller01"), (std::vector<Pid>{b}));
    EXPECT_FALSE(zorv::pid_listing_shows_runelite(winsim({"tasklist", "/FI", "PID eq " + std::to_string(a)}).out, a));

    CommandResult again = winsim({"taskkill", "/PID", std::to_string(a), "/F"});
    EXPECT_EQ(again.exit_code, 128);
    EXPECT_EQ(again.err, "ERROR: The process \"" + std::to_string(a) + "\" not found.\r\n");
    // A host process outside the sandbox is never ended.
    CommandResult host = winsim({"taskkill", "/PID", std::to_string(::getpid()), "/F"});
    EXPECT_NE(host.exit_code, 0);

    CommandResult im = winsim({"taskkill", "/IM", "runelite.exe", "/F"});
    EXPECT_EQ(im.exit_code, 0) << im.err;
    EXPECT_EQ(listing(), "INFO: No tasks are running which match the specified criteria.\r\n");
    EXPECT_EQ(winsim({"taskkill", "/IM", "RuneLite.exe", "/F"}).exit_code, 128);
}

TEST_F(WinsimProcessTest, AnExitedOrReplacedProcessDropsOut) {
    Pid a = start("skiller01");
    Pid b = start("skiller01");
    ::kill(static_cast<pid_t>(a), SIGKILL);  // ends outside taskkill
    for (int i = 0; i < 200 && zorv::parse_runelite_pids(listing(), "skiller01").size() != 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(zorv::parse_runelite_pids(listing(), "skiller01"), (std::vector<Pid>{b}));
    // A record whose start time is not the live process's is some other
    // process that reuses the id.
    edit_state([](nlohmann::ordered_json& j) {
        for (auto& p : j["processes"]) p["start_ticks"] = p["start_ticks"].get<unsigned long long>() + 1;
    });
    EXPECT_TRUE(zorv::parse_runelite_pids(listing(), "skiller01").empty());
    ::kill(static_cast<pid_t>(b), SIGKILL);
}

// Windows names a process's owner by the account's SID: after a rename the
// account's clients list under the new name.
TEST_F(WinsimProcessTest, ARenamedUsersClientsListUnderTheNewName) {
    Pid a = start("skiller01");
    Pid other = start("Bank Mule");
    std::vector<std::string> ps = {"powershell"};
    for (const std::string& a : zorv::ps_hidden_bypass_command(zorv::rename_user_script("skiller01", "sk2")).args) ps.push_back(a);
    ASSERT_EQ(winsim(ps).exit_code, 0);
    EXPECT_EQ(zorv::parse_runelite_pids(listing(), "sk2"), (std::vector<Pid>{a}));
    EXPECT_TRUE(zorv::parse_runelite_pids(listing(), "skiller01").empty());
    EXPECT_EQ(zorv::parse_runelite_pids(listing(), "bank mule"), (std::vector<Pid>{other}));
}

TEST_F(WinsimProcessTest, ClientStartChecksItsArguments) {
    EXPECT_EQ(winsim({"client", "start", "--user", "nobody", "--image", "RuneLite.exe"}).exit_code, 1);
    EXPECT_EQ(winsim({"client", "start", "--user", "skiller01"}).exit_code, 1);
    EXPECT_EQ(winsim({"client", "start", "--user", "skiller01", "--image", "..\\x.exe"}).exit_code, 1);
    EXPECT_EQ(winsim({"client", "list"}).out, "");
}

// The clean-up script, started detached as the program starts it, ends the
// surplus clients of an account with a lock, keeping the locked one, and
// leaves accounts with one client or no lock alone.
TEST_F(WinsimProcessTest, ExitCleanupKeepsTheStickyClient) {
    CommandResult ad = winsim({"appdata"});
    const std::string appdata = ad.out.substr(0, ad.out.find('\n'));
    winsim_test::ScopedEnv env("APPDATA", appdata);
    Pid s1 = start("skiller01");
    Pid s2 = start("skiller01");
    Pid s3 = start("skiller01");
    Pid m1 = start("Bank Mule");
    Pid m2 = start("Bank Mule");  // no lock: left alone
    Pid p1 = start("pker_alt");
    zorv::test::write_text(fs::path(appdata) / "ZorvLauncher" / "rl_sticky" / "skiller01.json",
                           "{\"pid\": " + std::to_string(s1) + "}");
    zorv::test::write_text(fs::path(appdata) / "ZorvLauncher" / "rl_sticky" / "pker_alt.json", "{\"pid\": 1}");

    zorv::Command c = zorv::exit_cleanup_command(zorv::test::exit_cleanup_body(), 2, 100);
    // As the system runner hands it over: winsim <tool> <arguments>.
    zorv::Command detached;
    detached.program = winsim_test::winsim_path();
    detached.args = {"powershell"};
    detached.args.insert(detached.args.end(), c.args.begin(), c.args.end());
    detached.capture = false;
    std::string error;
    ASSERT_TRUE(runner_->start_detached(detached, &error)) << error;

    std::vector<Pid> left;
    for (int i = 0; i < 300; ++i) {
        left = zorv::parse_runelite_pids(listing(), "skiller01");
        if (left.size() == 1) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(left, (std::vector<Pid>{s1}));
    EXPECT_EQ(zorv::parse_runelite_pids(listing(), "bank mule"), (std::vector<Pid>{m1, m2}));
    EXPECT_EQ(zorv::parse_runelite_pids(listing(), "pker_alt"), (std::vector<Pid>{p1}));
    (void)s2;
    (void)s3;
    // Let the script's two seconds run out before the sandbox goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
}

// The clean-up script names the tools under the program's own Windows
// folder (%SystemRoot%; "C:\\windows" under Wine): any sound one is the
// same script; a path that is no Windows folder is not.
TEST_F(WinsimProcessTest, ACleanupScriptIsRecognisedUnderAnyWindowsFolder) {
    winsim_test::ScopedEnv no_powershell("ZORV_PWSH", "");  // recognition, as without PowerShell
    const struct {
        const char* windows;
        int exit_code;
    } cases[] = {
        {"C:\\Windows", 0}, {"C:\\windows", 0}, {"D:\\WINNT", 0}, {"C:", 1}, {"C:\\Windows\\..", 1},
    };
    for (const auto& c : cases) {
        const std::string script = zorv::exit_cleanup_script_in(c.windows, zorv::test::exit_cleanup_body(), 0, 100);
        CommandResult r = winsim({"powershell", "-NoProfile", "-WindowStyle", "Hidden", "-Command", script});
        EXPECT_EQ(r.exit_code, c.exit_code) << c.windows << ": " << r.err;
    }
}

TEST_F(WinsimProcessTest, ACleanupScriptWithAnyOtherTextIsNotRecognised) {
    winsim_test::ScopedEnv no_powershell("ZORV_PWSH", "");  // recognition, as without PowerShell
    std::string script = zorv::exit_cleanup_script(zorv::test::exit_cleanup_body(), 1, 100);
    script.replace(script.find("rl_sticky"), 9, "elsewhere");
    CommandResult r = winsim({"powershell", "-NoProfile", "-WindowStyle", "Hidden", "-Command", script});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("unrecognised PowerShell script"), std::string::npos) << r.err;
}

// cmd.exe as the password check starts it: "/c exit N" ends with N; any
// other line is an error, never a silent success.
TEST_F(WinsimProcessTest, CmdEndsWithTheCodeOfItsExitLineAndRefusesAnythingElse) {
    struct Case { std::vector<std::string> args; int code; bool error; };
    const Case cases[] = {
        {{"/c", "exit", "0"}, 0, false},
        {{"/c", "exit 0"}, 0, false},
        {{"/d", "/s", "/c", "\"exit 3\""}, 3, false},
        {{"/c", "exit"}, 0, false},
        {{"/C", "EXIT", "/b", "7"}, 7, false},
        {{"/c", "exit", "x"}, 1, true},
        {{"/c", "dir"}, 1, true},
        {{"/c", "exit 0 & calc"}, 1, true},
        {{"exit", "0"}, 1, true},
        {{}, 1, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"cmd"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        CommandResult r = winsim(args);
        EXPECT_EQ(r.exit_code, c.code) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.err.empty(), !c.error) << ::testing::PrintToString(c.args) << r.err;
    }
}

// With ZORV_WINSIM_PS_LOG set, each PowerShell call adds one line when it
// has ended: its start, its duration, its exit code and which PowerShell
// answered; calls of other tools add nothing.
TEST_F(WinsimProcessTest, PowerShellCallsAreLoggedOnlyWhenAsked) {
    const std::string log = dir() + "/ps_calls.log";
    CommandResult r = winsim({"powershell", "-NoProfile", "-Command", "Get-LocalUser | ForEach-Object { $_.Name } | ConvertTo-Json"});
    EXPECT_FALSE(fs::exists(log));
    winsim_test::ScopedEnv on("ZORV_WINSIM_PS_LOG", log);
    r = winsim({"powershell", "-NoProfile", "-Command", "Get-LocalUser | Where-Object {$_.Enabled -eq $true} | ForEach-Object { $_.Name } | ConvertTo-Json"});
    const int listing_rc = r.exit_code;
    r = winsim({"powershell", "-NoProfile", "-Command", "no such script"});
    const int unknown_rc = r.exit_code;
    winsim({"tasklist", "/fo", "csv"});
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u);
    const std::string engine = winsim_test::real_powershell() ? "real" : "recognised";
    const std::regex shape("[0-9]+\\.[0-9] [0-9]+\\.[0-9] ([0-9]+) (real|recognised)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, shape)) << lines[0];
    EXPECT_EQ(std::stoi(m[1]), listing_rc);
    EXPECT_EQ(m[2], engine);
    ASSERT_TRUE(std::regex_match(lines[1], m, shape)) << lines[1];
    EXPECT_EQ(std::stoi(m[1]), unknown_rc);
    EXPECT_NE(unknown_rc, 0);
}

}  // namespace
