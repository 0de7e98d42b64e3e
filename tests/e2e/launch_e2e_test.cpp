// A RuneLite launch and a Jagex Launcher hand-over through the real command
// runner and the sandbox tool: the stand-in clients really start, as the
// account's user, and the lock-down reaches the machine state.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "accounts/rename_account.h"
#include "core/ps_command.h"
#include "guard/guard_loop.h"
#include "launch/jagex_handover.h"
#include "launch/launch_fixture.h"
#include "app/feature_deps.h"
#include "app/launch_by_name.h"
#include "platform/clock.h"
#include "e2e/e2e_sandbox.h"

namespace zorv {
namespace {

using Lines = std::vector<std::string>;

struct Client {
    long long pid;
    std::string image, user;
};

class LaunchE2E : public ::testing::Test, protected test::E2ESandbox {
protected:
    LaunchE2E() : E2ESandbox(Session::TesterWithoutDisplay) {}
    void SetUp() override {
        runner = std::shared_ptr<CommandRunner>(make_system_runner());
        appdata = roaming_appdata() + "/ZorvLauncher";
        guards = std::make_unique<GuardSystem>(runner, system_clock(), "", PostJsonFn{}, [this] { return appdata; });
        wire_launch_context(ctx, runner, &ui, &creds);
        ctx.run_bg = [](std::function<void()> job) {
            job();
            return true;
        };
        ctx.guard = guard_hooks(*guards);
        // The guard thread itself is the guard's own business.
        ctx.guard.start_runelite_guard = [this](const std::string& u) { guarded.push_back(u); };
    }
    void TearDown() override {
        for (const Client& c : clients()) winsim({"taskkill", "/PID", std::to_string(c.pid), "/F"});
    }
    std::vector<Client> clients() {
        std::vector<Client> out;
        std::istringstream in(winsim({"client", "list"}).out);
        for (Client c; in >> c.pid >> c.image && std::getline(in >> std::ws, c.user);) out.push_back(c);
        return out;
    }
    template <class Pred>
    bool eventually(Pred p) {
        for (int i = 0; i < 100 && !p(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return p();
    }

    std::shared_ptr<CommandRunner> runner;
    std::string appdata;
    std::unique_ptr<GuardSystem> guards;
    LastCredentials creds;
    test::LaunchUi ui{creds};
    LaunchContext ctx;
    Lines guarded;
};

TEST_F(LaunchE2E, RuneLiteStartsAsTheAccountLockedAndHidden) {
    ui.answers = {"demo123"};
    open_runelite(ctx, "skiller01");
    ui.drain();
    EXPECT_EQ(ui.lines, Lines{"[SUCCESS] RuneLite started\n"});
    std::vector<Client> live = clients();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].image, "RuneLite.exe");
    EXPECT_EQ(live[0].user, "skiller01");
    EXPECT_EQ(guards->locks.read_sticky_pid("skiller01"), live[0].pid);
    EXPECT_TRUE(guards->grace.grace_active("skiller01"));
    EXPECT_EQ(guarded, Lines{"skiller01"});

    nlohmann::json folder = nlohmann::json::parse(winsim({"state"}).out)["folders"]["c:\\users\\skiller01"];
    EXPECT_EQ(folder["attributes"], nlohmann::json::array({"H", "S"}));
    Lines granted;
    for (const auto& g : folder["explicit"]) granted.push_back(g["name"]);
    EXPECT_EQ(granted, (Lines{"ZORV-PC\\skiller01", "ZORV-PC\\tester", "NT AUTHORITY\\SYSTEM"}));
    EXPECT_TRUE(folder["inherited"].empty());

    // A second click while it runs: the Locked box, then the line.
    ui.answers = {"demo123"};
    ui.lines.clear();
    open_runelite(ctx, "skiller01");
    ui.drain();
    EXPECT_EQ(ui.lines, Lines{"[LOCKED] Live check: RuneLite is already running for 'skiller01'.\n"});
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].title, "Locked");
    EXPECT_EQ(clients().size(), 1u);
}

// A renamed account keeps its running client (it belongs to the user's SID):
// the client lists under the new name and a launch of it is refused.
TEST_F(LaunchE2E, ARenamedAccountsRunningClientLocksItsLaunch) {
    ui.answers = {"demo123"};
    open_runelite(ctx, "skiller01");
    ui.drain();
    ASSERT_EQ(clients().size(), 1u);
    ASSERT_EQ(runner->run(ps_hidden_bypass_command(rename_user_script("skiller01", "Renamed1"))).exit_code, 0);
    EXPECT_EQ(clients()[0].user, "Renamed1");

    ui.answers = {"demo123"};
    ui.lines.clear();
    ui.boxes.clear();
    open_runelite(ctx, "Renamed1");
    ui.drain();
    EXPECT_EQ(ui.lines, Lines{"[LOCKED] Live check: RuneLite is already running for 'Renamed1'.\n"});
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].title, "Locked");
    EXPECT_EQ(clients().size(), 1u);
}

TEST_F(LaunchE2E, WrongPasswordStartsNothing) {
    ui.answers = {"demo12"};
    open_runelite(ctx, "skiller01");
    ui.drain();
    EXPECT_EQ(ui.lines, Lines{"[ERROR] Wrong password, RuneLite not started.\n"});
    EXPECT_TRUE(clients().empty());
    EXPECT_EQ(guards->locks.read_sticky_pid("skiller01"), 0);
}

// Windows refuses a start as the account with the right password for other
// reasons: each gets its own line, and nothing starts.
TEST_F(LaunchE2E, EachLogonRefusalShowsItsOwnLine) {
    const std::pair<int, std::string> cases[] = {
        {1326, "[ERROR] Wrong password, RuneLite not started.\n"},
        {1058, "[ERROR] RuneLite not started: Windows says the Secondary Logon service is not running (error 1058).\n"},
        {1327, "[ERROR] RuneLite not started: Windows says a blank password is not allowed for this kind of logon "
               "(error 1327).\n"},
        {1331, "[ERROR] RuneLite not started: Windows says the account is disabled (error 1331).\n"},
        {1330, "[ERROR] RuneLite not started: Windows says the account's password has expired (error 1330).\n"},
        {1385, "[ERROR] RuneLite not started: Windows says the account has not been granted this kind of logon on "
               "this computer (error 1385).\n"},
        {1909, "[ERROR] RuneLite not started: Windows says the account is locked out (error 1909).\n"},
        {267, "[ERROR] RuneLite not started: Windows says the working folder is not readable by the account "
              "(error 267).\n"},
        {1792, "[ERROR] RuneLite not started: Windows refused to start a process as the account (error 1792).\n"},
    };
    for (const auto& [code, line] : cases) {
        ASSERT_EQ(winsim({"logon-refusal", "skiller01", std::to_string(code)}).exit_code, 0);
        ui.lines.clear();
        ui.answers = {"demo123"};
        open_runelite(ctx, "skiller01");
        ui.drain();
        EXPECT_EQ(ui.lines, Lines{line}) << code;
        EXPECT_TRUE(ui.boxes.empty()) << code;
    }
    EXPECT_TRUE(clients().empty());
    ASSERT_EQ(winsim({"logon-refusal", "skiller01", "0"}).exit_code, 0);
    ui.lines.clear();
    ui.answers = {"demo123"};
    open_runelite(ctx, "skiller01");
    ui.drain();
    EXPECT_EQ(ui.lines, Lines{"[SUCCESS] RuneLite started\n"}) << "0 ends the refusal";
}

TEST_F(LaunchE2E, AccountWithoutRuneLiteIsNotFound) {
    ui.answers = {"demo123"};
    open_runelite(ctx, "main_iron");  // a Jagex account: no RuneLite installed for it
    ui.drain();
    EXPECT_EQ(ui.lines, Lines{"[INFO] RuneLite not found → open download manually.\n"});
    EXPECT_TRUE(clients().empty());
}

TEST_F(LaunchE2E, JagexHandOverClosesTheAdministratorsLauncherAndStartsTheAccounts) {
    // The administrator's launcher is started and given time, as the 3.5 s wait gives it.
    ctx.sleep = [this](double) {
        eventually([this] { return clients().size() == 1; });
    };
    ui.answers = {"demo123"};
    jagex_row_click(ctx, "main_iron");
    EXPECT_EQ(ui.lines, (Lines{"[INFO] No Jagex Launcher in admin session → opening one...\n",
                               "[INFO] Closing current Jagex Launcher...\n", "[INFO] open main_iron...\n",
                               "[SUCCESS] Jagex Launcher started.\n"}));
    std::vector<Client> live = clients();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].image, "JagexLauncher.exe");
    EXPECT_EQ(live[0].user, "main_iron");
    ui.drain();  // the delayed guard and the lock-down; the right password adds no line
    EXPECT_EQ(ui.lines.size(), 4u);
    EXPECT_EQ(guarded, Lines{"main_iron"});
    nlohmann::json m = nlohmann::json::parse(winsim({"state"}).out);
    EXPECT_EQ(m["folders"]["c:\\users\\main_iron"]["attributes"], nlohmann::json::array({"H", "S"}));
    EXPECT_EQ(m.dump().find("demo123"), std::string::npos);
}

TEST_F(LaunchE2E, FailingTaskkillIsAskedForAgainElevated) {
    kill_jagex_fast(*runner);  // nothing runs: the first taskkill fails
    ASSERT_TRUE(eventually([this] {
        return !nlohmann::json::parse(winsim({"state"}).out)["shell_requests"].empty();
    }));
    nlohmann::json req = nlohmann::json::parse(winsim({"state"}).out)["shell_requests"][0];
    EXPECT_EQ(req["verb"], "runas");
    EXPECT_EQ(req["params"], "/IM JagexLauncher.exe /F");
    EXPECT_EQ(req["show"], "0");
}

}  // namespace
}  // namespace zorv
