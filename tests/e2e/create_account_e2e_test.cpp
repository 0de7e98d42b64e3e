// One account created and provisioned through the real command runner and
// the sandbox tool, with the packaged installer stand-in and settings profile.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "accounts/create_account.h"
#include "app/feature_deps.h"
#include "launch/provisioning.h"
#include "launch/runelite_install.h"
#include "launch/runelite_launch.h"
#include "platform/win_paths.h"
#include "support/fake_ui.h"
#include "e2e/e2e_sandbox.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;

// Submits one account whose name and password are hard to quote, then follows it through the
// sandbox's state, its profile files and a client launch. Provisioning runs inside the submit
// call, so the checks after it see finished work. The order matters: the launch needs the user,
// password and RuneLite that the creation left, and the repeated creation at the end needs the
// name to be taken already.
class CreateE2E : public ::testing::Test, protected test::E2ESandbox {
protected:
    CreateE2E() : E2ESandbox(Session::TesterWithoutDisplay) {}
    void SetUp() override {
        // The base class is built before this runs, so ZORV_SANDBOX and ZORV_WINSIM are already
        // set when the runner is made.
        runner = make_system_runner();
        appdata = roaming_appdata() + "/ZorvLauncher";
        dirs.exe_dir = ZORV_BIN_DIR;  // the packaged files sit beside the program
    }
    void TearDown() override {
        // Stays 0 until a launch has printed its process id, so a test that stops earlier has
        // nothing to end.
        if (launched > 0) winsim({"taskkill", "/PID", std::to_string(launched), "/F"});
    }
    nlohmann::json state() { return nlohmann::json::parse(winsim({"state"}).out); }

    std::unique_ptr<CommandRunner> runner;
    std::string appdata;
    PackageDirs dirs;
    test::FakeUi ui;
    long long launched = 0;
};

TEST_F(CreateE2E, NewAccountIsCreatedHiddenInstalledAndProvisioned) {
    const std::string name = "Zed O'Hara";
    const std::string password = " p'w \"$x` \xD8\xB3\xD8\xB1 ";
    AccountTypeStore store(appdata);
    UnfinishedSetups record(appdata);
    CreateAccountDeps deps{*runner, ui, ui, store, [this] { return get_admin_users(*runner); }, {}, {}, {}, {}, &record};
    deps.start_provisioning = [&](const std::string& n, const std::string& p) {
        post_create_user_setup(provision_env(*runner, ui, dirs), n, p);  // on this thread, to wait for it
        return true;
    };
    ASSERT_EQ(submit_create_account(read_create_input("  " + name + " ", password, "RuneLite"), deps),
              SubmitOutcome::Created);
    ui.drain();
    EXPECT_EQ(ui.lines, std::vector<std::string>{"[OK] Plugins OK for Zed O'Hara\n"});
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].title, "Success");
    EXPECT_EQ(store.get_account_type(name), "RuneLite");

    nlohmann::json m = state();
    EXPECT_EQ(m.dump().find(password), std::string::npos);
    std::string sid;
    for (const auto& u : m["users"])
        if (u["name"] == name) sid = u["sid"];
    ASSERT_FALSE(sid.empty());
    EXPECT_TRUE(m["registry"][kSignInHidingKey].contains(name));
    const auto& folder = m["folders"]["c:\\users\\zed o'hara"];
    EXPECT_EQ(folder["attributes"], nlohmann::json::array({"H", "S"}));
    std::vector<std::string> granted;
    for (const auto& g : folder["explicit"]) granted.push_back(g["name"]);
    EXPECT_EQ(granted, (std::vector<std::string>{"ZORV-PC\\Zed O'Hara", "ZORV-PC\\tester", "NT AUTHORITY\\SYSTEM"}));

    EXPECT_TRUE(runelite_installed_for_user(name));
    const fs::path profiles2 = host_path("C:\\Users\\" + name + "\\.runelite\\profiles2");
    EXPECT_EQ(test::read_text(profiles2 / "default.properties"),
              test::read_text(fs::path(ZORV_BIN_DIR) / "default.properties"));
    std::string doc = test::read_text(profiles2 / "profiles.json");
    std::optional<std::string> id = active_profile_id(doc).value_or(std::nullopt);
    ASSERT_TRUE(id.has_value()) << doc;
    EXPECT_TRUE(fs::exists(profiles2 / ("default-" + *id + ".properties")));
    EXPECT_EQ(user_home_dir(*runner, name), "C:\\Users\\" + name);

    // The new account launches at once with the password just given, and only with it.
    EXPECT_FALSE(run_password_check(*runner, name, "wrong"));
    EXPECT_TRUE(run_password_check(*runner, name, password));
    CommandResult r = runner->run(runelite_launch_command(name, password, runelite_candidates(name)));
    ASSERT_TRUE(r.ok()) << r.failure_text() << r.err;
    launched = parse_launch_pid(r.out);
    EXPECT_GT(launched, 0) << r.out;
    std::string clients = winsim({"client", "list"}).out;
    EXPECT_NE(clients.find("RuneLite.exe"), std::string::npos) << clients;
    EXPECT_NE(clients.find(name), std::string::npos) << clients;

    // A second creation of the same name is refused before anything is
    // recorded or made, and changes nothing.
    ui.boxes.clear();
    EXPECT_EQ(submit_create_account(read_create_input(name, "other", "Jagex"), deps), SubmitOutcome::Failed);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].msg,
              "Failed to create Account:\nCreating the Windows user failed: a local user named 'Zed O'Hara' already "
              "exists.");
    EXPECT_EQ(store.get_account_type(name), "RuneLite");
}

}  // namespace
}  // namespace zorv
