// The record of unfinished set-ups: kept from the start of a set-up until
// every step succeeded, repeated on the next start with the password asked
// for again.
#include "launch/unfinished_setups.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "launch/launch_fixture.h"
#include "launch/runelite_launch.h"
#include "platform/win_paths.h"
#include "support/temp_dir.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;
using test::FakeRunner;
using Names = std::vector<std::string>;

class Setups : public ::testing::Test {
protected:
    void SetUp() override {
        test::write_text(tmp.path() / "pkg" / "default.properties", "#RuneLite\n");
        dirs.exe_dir = (tmp.path() / "pkg").string();
    }
    // RuneLite is already there for name: the installer is not needed.
    void installed(const std::string& name) { test::place_runelite_client(name); }
    SetupDeps deps() {
        SetupDeps d{ProvisionEnv{runner, ui, dirs, false, [](const std::string&) {}, [] { return std::int64_t{1}; }},
                    &record, [this](std::function<void()> job) {
                        if (!workers) return false;
                        job();  // in place, to see the outcome at once
                        return true;
                    }};
        return d;
    }
    std::vector<std::string> checks_for(const std::string& name) {
        std::vector<std::string> out;
        for (const Command& c : runner.commands)
            if (test::script_of(c) == password_check_script(name)) out.push_back(test::stdin_secret(c));
        return out;
    }

    test::TempDir tmp;
    test::ScopedEnv sandbox{"ZORV_SANDBOX", (tmp.path() / "sb").string()};  // its drive C: in tmp
    PackageDirs dirs;
    LastCredentials creds;
    test::LaunchUi ui{creds};
    FakeRunner runner{[](const Command& c) {
        return test::stdin_secret(c) == "wrong" ? FakeRunner::ok("BAD_PASSWORD") : FakeRunner::ok("OK");
    }};
    UnfinishedSetups record{(tmp.path() / "appdata").string()};
    bool workers = true;
};

TEST_F(Setups, ARecordStaysFromTheStartUntilEveryStepSucceeded) {
    record.started("prov5");
    record.started("Zed O'Hara");
    EXPECT_EQ(record.recorded(), (Names{"prov5", "Zed O'Hara"}));
    EXPECT_EQ(record.running(), (Names{"prov5", "Zed O'Hara"}));
    record.ended("prov5", false);  // a failed step
    EXPECT_EQ(record.recorded(), (Names{"prov5", "Zed O'Hara"}));
    EXPECT_EQ(record.running(), Names{"Zed O'Hara"});
    record.ended("Zed O'Hara", true);
    EXPECT_EQ(record.recorded(), Names{"prov5"});
    // Another process reads the same file: the record outlives this one.
    EXPECT_EQ(UnfinishedSetups(fs::path(record.path()).parent_path().string()).recorded(), Names{"prov5"});
    for (const char* damaged : {"", "[\"prov5\"", "{\"a\": 1}", "[1, [\"x\"]]"}) {
        test::write_text(record.path(), damaged);
        EXPECT_EQ(record.recorded(), Names{}) << damaged;
    }
    record.started("prov6");
    EXPECT_EQ(record.recorded(), Names{"prov6"});
}

// A damaged record reads as the names it still shows, and is kept beside
// the new one before the next change replaces it (an earlier copy is never
// overwritten): the names it held are not lost.
TEST_F(Setups, ADamagedRecordIsKeptBeforeItIsReplaced) {
    const struct {
        const char* damaged;
        Names shown;
        const char* copy;
    } cases[] = {
        {"[\"prov5\", \"Zed O'Hara\"", {}, ".damaged"},
        {"[\"prov5\", 7]", {"prov5"}, ".damaged.2"},
        {"{\"prov5\": true}", {}, ".damaged.3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damaged);
        test::write_text(record.path(), c.damaged);
        EXPECT_EQ(record.recorded(), c.shown);
        record.started("prov6");
        Names now = c.shown;
        now.push_back("prov6");
        EXPECT_EQ(record.recorded(), now);
        EXPECT_EQ(test::read_text(record.path() + c.copy), c.damaged);
        record.ended("prov6", false);
    }
    EXPECT_EQ(test::read_text(record.path() + ".damaged"), "[\"prov5\", \"Zed O'Hara\"");
    // A sound record is replaced without a copy.
    record.started("prov7");
    EXPECT_FALSE(fs::exists(record.path() + ".damaged.4"));
}

TEST_F(Setups, ASetUpThatFailsOrCannotStartKeepsItsRecord) {
    installed("done");
    ASSERT_TRUE(start_recorded_setup(deps(), "done", "pw"));
    EXPECT_EQ(record.recorded(), Names{});
    // No RuneLite and no installer: the set-up runs to its end but is not done.
    ASSERT_TRUE(start_recorded_setup(deps(), "noclient", "pw"));
    EXPECT_EQ(record.recorded(), Names{"noclient"});
    EXPECT_EQ(record.running(), Names{});
    workers = false;
    installed("later");
    EXPECT_FALSE(start_recorded_setup(deps(), "later", "pw"));
    EXPECT_EQ(record.recorded(), (Names{"noclient", "later"}));
    EXPECT_EQ(record.running(), Names{});
}

// The next start: a log line and the password for each listed account, a
// record of an account that is gone is dropped, and what did not run (no
// password, a wrong one, a failed step) waits for the start after.
TEST_F(Setups, TheNextStartRunsTheRecordedSetUpsAgain) {
    for (const char* n : {"gone", "prov5", "prov6", "prov7", "prov8"}) record.started(n);
    for (const char* n : {"gone", "prov5", "prov6", "prov7", "prov8"}) record.ended(n, false);
    installed("prov5");
    installed("prov7");
    ui.answers = {"pw5", std::nullopt, "wrong", "pw8"};  // prov5, prov6, prov7, prov8
    resume_unfinished_setups(deps(), {"prov5", "prov6", "prov7", "prov8", "other"});
    ui.drain();
    EXPECT_EQ(ui.dialogs, 4);
    EXPECT_EQ(ui.lines, (Names{
                            "[INFO] The set-up of 'prov5' did not finish; it runs again now.\n",
                            "[OK] Plugins OK for prov5\n",
                            "[INFO] The set-up of 'prov6' did not finish; it runs again now.\n",
                            "[CANCELLED] No password entered; the set-up of 'prov6' waits for the next start.\n",
                            "[INFO] The set-up of 'prov7' did not finish; it runs again now.\n",
                            "[ERROR] Wrong password, the set-up of 'prov7' waits for the next start.\n",
                            "[INFO] The set-up of 'prov8' did not finish; it runs again now.\n",
                            "[OK] Plugins OK for prov8\n",
                        }));
    EXPECT_EQ(checks_for("prov5"), Names{"pw5"});
    EXPECT_EQ(checks_for("prov7"), Names{"wrong"});
    // prov8 has no RuneLite and no installer: its set-up ran but is not done.
    EXPECT_EQ(record.recorded(), (Names{"prov6", "prov7", "prov8"}));
    EXPECT_EQ(record.running(), Names{});
    // A password never reaches the record.
    const std::string file = test::read_text(record.path());
    for (const char* pw : {"pw5", "pw8", "wrong"}) EXPECT_EQ(file.find(pw), std::string::npos);
}

TEST_F(Setups, AnEmptyListingChangesNothing) {
    record.started("prov5");
    record.ended("prov5", false);
    resume_unfinished_setups(deps(), {});
    EXPECT_EQ(ui.dialogs, 0);
    EXPECT_TRUE(ui.lines.empty());
    EXPECT_EQ(record.recorded(), Names{"prov5"});
}

TEST(CloseDuringSetup, AsksOnlyWhileSetUpsRun) {
    EXPECT_EQ(close_during_setup_question({}), std::nullopt);
    EXPECT_EQ(close_during_setup_question({"prov5"}), "Setting up 'prov5' is still running. Close anyway?");
    EXPECT_EQ(close_during_setup_question({"a", "b", "a"}), "Setting up 'a', 'b' is still running. Close anyway?");
}

}  // namespace
}  // namespace zorv
