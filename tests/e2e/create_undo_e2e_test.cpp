// A creation is all or nothing through the real command runner and the
// sandbox: a step that Windows refuses undoes what came before it, and a
// creation killed at any moment is undone or set up by the next start.
#include <errno.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "accounts/create_account.h"
#include "accounts/rename_account.h"
#include "e2e/e2e_sandbox.h"
#include "support/fake_ui.h"

namespace zorv {
namespace {

class CreateUndoE2E : public ::testing::Test, protected test::E2ESandbox {
protected:
    CreateUndoE2E() : E2ESandbox(Session::TesterWithoutDisplay) {}
    void SetUp() override {
        runner = make_system_runner();
        appdata = roaming_appdata() + "/ZorvLauncher";
        ASSERT_TRUE(winsim({"state"}).ok());
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        store = AccountTypeStore(appdata);
        record = std::make_unique<UnfinishedSetups>(appdata);
    }
    CreateAccountDeps deps() {
        CreateAccountDeps d{*runner, ui, ui, store, [this] { return get_admin_users(*runner); }, {}, {}, {}, {}, record.get()};
        d.start_provisioning = [](const std::string&, const std::string&) { return true; };
        return d;
    }
    // Kills the program at that moment, as Windows ends it with the commands
    // of its job; returns once they have all ended (this process is their
    // subreaper), when the next start may come.
    static void kill_after(pid_t child, int ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        ::kill(child, SIGKILL);
        while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
        }
    }
    void TearDown() override { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    nlohmann::json state() { return nlohmann::json::parse(winsim({"state"}).out); }
    bool user_exists(const std::string& name) {
        const nlohmann::json m = state();
        for (const auto& u : m["users"])
            if (u["name"] == name) return true;
        return false;
    }
    bool hidden(const std::string& name) {
        const nlohmann::json m = state();
        return m["registry"].contains(kSignInHidingKey) && m["registry"][kSignInHidingKey].contains(name);
    }

    std::unique_ptr<CommandRunner> runner;
    std::string appdata;
    AccountTypeStore store{""};
    std::unique_ptr<UnfinishedSetups> record;
    test::FakeUi ui;
};

TEST_F(CreateUndoE2E, AStepWindowsRefusesLeavesNoUserNoHidingValueAndNoType) {
    for (const char* fault : {"add-to-users", "hide-user"}) {
        SCOPED_TRACE(fault);
        ASSERT_TRUE(winsim({"fault", "set", fault}).ok());
        ui.boxes.clear();
        EXPECT_EQ(submit_create_account(read_create_input("Fresh Mule", "pw 1", "RuneLite"), deps()),
                  SubmitOutcome::Failed);
        ASSERT_TRUE(winsim({"fault", "clear"}).ok());
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_NE(ui.boxes[0].msg.find("Access"), std::string::npos) << ui.boxes[0].msg;
        EXPECT_NE(ui.boxes[0].msg.find("\n\nNothing of the account was kept."), std::string::npos) << ui.boxes[0].msg;
        EXPECT_FALSE(user_exists("Fresh Mule"));
        EXPECT_FALSE(hidden("Fresh Mule"));
        EXPECT_EQ(store.stored_type("Fresh Mule"), std::nullopt);
        EXPECT_TRUE(record->entries().empty());
    }
    // Nothing stands in the way of creating it again.
    ui.boxes.clear();
    EXPECT_EQ(submit_create_account(read_create_input("Fresh Mule", "pw 1", "RuneLite"), deps()),
              SubmitOutcome::Created);
    EXPECT_TRUE(user_exists("Fresh Mule"));
    EXPECT_TRUE(hidden("Fresh Mule"));
}

// The program is killed (as Windows ends it with the commands of its job)
// at moments spread over the whole creation, from its first milliseconds to
// after its end; the next start's undo then leaves either no user of the
// name, or a hidden user with its type and a set-up record.
TEST_F(CreateUndoE2E, ACreationKilledAtAnyMomentIsUndoneOrSetUpByTheNextStart) {
    const int moments_ms[] = {0, 30, 120, 250, 400, 600, 800, 1000, 1300, 1700, 2200, 3000, 4500};
    int made = 0, undone = 0;
    for (size_t i = 0; i < std::size(moments_ms); ++i) {
        const std::string name = "Kill" + std::to_string(i);
        SCOPED_TRACE(name + " at " + std::to_string(moments_ms[i]) + " ms");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            test::FakeUi child_ui;
            CreateAccountDeps d = deps();
            CreateAccountDeps cd{*runner, child_ui, child_ui, store, d.admins, d.start_provisioning, {}, {}, {}, record.get()};
            submit_create_account(read_create_input(name, "pw", "RuneLite"), cd);
            ::_exit(0);
        }
        kill_after(child, moments_ms[i]);

        // The next start.
        ui.lines.clear();
        undo_unfinished_creations(*runner, ui, store, *record);
        const std::vector<UnfinishedEntry> left = record->entries();
        const bool set_up_recorded =
            std::find(left.begin(), left.end(), UnfinishedEntry::setup(name)) != left.end();
        for (const UnfinishedEntry& e : left) EXPECT_NE(e.kind, UnfinishedKind::Create) << e.name;
        if (user_exists(name)) {
            ++made;
            EXPECT_TRUE(set_up_recorded);
            EXPECT_TRUE(hidden(name));
            EXPECT_EQ(store.get_account_type(name), "RuneLite");
        } else {
            ++undone;
            EXPECT_FALSE(set_up_recorded);
            EXPECT_FALSE(hidden(name));
            EXPECT_EQ(store.stored_type(name), std::nullopt);
        }
    }
    std::printf("killed creations: %d made and recorded for set-up, %d left nothing\n", made, undone);
}

// A RuneLite account renamed while the program is killed: the next start
// leaves it under one name or the other, RuneLite and hidden either way,
// and no record behind.
TEST_F(CreateUndoE2E, ARenameKilledAtAnyMomentEndsUnderOneNameWithItsType) {
    const int moments_ms[] = {0, 100, 300, 500, 700, 900, 1200, 1600, 2500};
    int renamed_count = 0;
    for (int ms : moments_ms) {
        SCOPED_TRACE(std::to_string(ms) + " ms");
        ASSERT_TRUE(winsim({"reset"}).ok());
        ASSERT_TRUE(winsim({"state"}).ok());
        ASSERT_NO_THROW(store.save_account_type("Bank Mule", "RuneLite"));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            test::FakeUi child_ui;
            RenameHooks hooks;
            hooks.record = record.get();
            do_rename(*runner, child_ui, store, "Bank Mule", "Bank Mule2", hooks);
            ::_exit(0);
        }
        kill_after(child, ms);

        ui.lines.clear();
        finish_unfinished_renames(*runner, ui, store, *record);
        EXPECT_TRUE(record->entries().empty());
        const bool renamed = user_exists("Bank Mule2");
        renamed_count += renamed;
        EXPECT_NE(renamed, user_exists("Bank Mule"));
        const std::string now = renamed ? "Bank Mule2" : "Bank Mule";
        EXPECT_EQ(store.get_account_type(now), "RuneLite") << now;
        EXPECT_TRUE(hidden(now)) << now;
    }
    std::printf("killed renames: %d renamed, %zu not\n", renamed_count, std::size(moments_ms) - renamed_count);
}

}  // namespace
}  // namespace zorv
