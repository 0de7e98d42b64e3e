// The silent installation attempts, with a scripted runner standing in for
// PowerShell and the installer.
#include "launch/runelite_install.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/utf8_path.h"
#include "platform/win_paths.h"
#include "core/ps_command.h"
#include "launch/launch_fixture.h"
#include "support/fake_runner.h"
#include "support/fake_ui.h"
#include "support/temp_dir.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;
using test::FakeRunner;

// Each test gets its own temp folder holding a dummy installer and a sandboxed drive C:. No client
// exists at first: a test makes one appear with place_client, either beforehand or from inside the
// fake runner, which then plays an installer that did its work.
class Install : public ::testing::Test {
protected:
    void SetUp() override {
        test::write_text(tmp.path() / "pkg" / "RuneLiteSetup.exe", "installer");
        dirs.exe_dir = (tmp.path() / "pkg").string();
    }
    void place_client(const std::string& user) { test::place_runelite_client(user); }
    // The argument text of an attempt, read back from its script.
    static std::string argline_of(const Command& c) {
        std::string s = test::script_of(c);
        // The marker is 15 characters long, its opening quote included, so -ArgumentList '/S'
        // gives /S. The text ends at the next single quote, and a script without the marker gives
        // an empty string.
        size_t at = s.find("-ArgumentList '");
        if (at == std::string::npos) return {};
        at += 15;
        return s.substr(at, s.find('\'', at) - at);
    }

    test::TempDir tmp;
    // Built from tmp.path(), so it has to stay declared after tmp: members are constructed in
    // order of declaration and destroyed in reverse.
    test::ScopedEnv sandbox{"ZORV_SANDBOX", (tmp.path() / "sb").string()};  // its drive C: in tmp
    PackageDirs dirs;
    test::FakeUi ui;
};

TEST_F(Install, AlreadyInstalledRunsNothing) {
    place_client("Zed");
    FakeRunner r;
    // The blanks around the name must be trimmed before the lookup, since the client was placed
    // for Zed. The lookup comes ahead of any attempt, so the runner stays unused.
    EXPECT_TRUE(ensure_runelite_installed({r, ui, dirs}, " Zed ", "pw"));
    EXPECT_TRUE(r.commands.empty());
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(Install, SecondSwitchAcceptedStopsThere) {
    FakeRunner r([&](const Command& c) {
        // Both attempts answer exit code 0, but the client appears only during the second. Success
        // is therefore read from the client's presence, not from the exit code.
        if (argline_of(c) == "/silent") place_client("Zed");
        return FakeRunner::ok("");
    });
    InstallResult res = install_runelite_silent_as_user(r, "Zed", "pw", dirs.exe_dir + "/RuneLiteSetup.exe");
    EXPECT_TRUE(res.ok);
    EXPECT_EQ(res.diagnostic, "OK via: /silent");
    ASSERT_EQ(r.commands.size(), 2u);
    EXPECT_EQ(argline_of(r.commands[0]), "/S");
    EXPECT_EQ(argline_of(r.commands[1]), "/silent");
    for (const Command& c : r.commands) {
        EXPECT_EQ(c.stdin_data, ps_secret_stdin("pw"));
        EXPECT_EQ(c.timeout_s, 240);
        for (const std::string& a : c.args) EXPECT_EQ(a.find("pw\n"), std::string::npos);
    }
}

TEST_F(Install, NoSwitchAcceptedGivesThreeAttemptsAndTheBox) {
    int n = 0;
    FakeRunner r([&](const Command&) {
        ++n;
        // Only the last attempt's error reaches the box, so neither this text nor the time-out
        // below may show up there.
        if (n == 1) return FakeRunner::fail(1, "  first failure\r\n");
        if (n == 2) {
            CommandResult t;
            t.started = true;
            t.timed_out = true;
            return t;
        }
        // The error repeats the password, which the box must show as eight asterisks; the line
        // break at the end is trimmed.
        return FakeRunner::fail(1603, "Start-Process : secret-pass was rejected\r\n");
    });
    EXPECT_FALSE(ensure_runelite_installed({r, ui, dirs}, "Zed", "secret-pass"));
    ASSERT_EQ(r.commands.size(), 3u);
    EXPECT_EQ(argline_of(r.commands[2]), "/verysilent /norestart");
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].kind, "native-error");
    EXPECT_EQ(ui.boxes[0].title, "RuneLite install failed");
    EXPECT_EQ(ui.boxes[0].msg,
              "\xE2\x9D\x8C Couldn't install RuneLite automatically for this user.\n\nUser: Zed\n"
              "Debug: Start-Process : ******** was rejected");
}

TEST_F(Install, LastErrorTexts) {
    struct Case {
        CommandResult answer;
        std::string diagnostic;
    };
    CommandResult not_started;
    not_started.start_error = "no such program";
    // With nothing on stderr the text falls back to trimmed stdout, then to the exit code as rc=N;
    // a program that never started gives its failure text. The last case fails with rc=0 because
    // no client appeared.
    const Case cases[] = {
        {FakeRunner::fail(2, ""), "rc=2"},
        {[] { auto r = FakeRunner::fail(3, ""); r.out = " only stdout \n"; return r; }(), "only stdout"},
        {not_started, not_started.failure_text()},
        {FakeRunner::ok(""), "rc=0"},
    };
    for (const Case& c : cases) {
        FakeRunner r([&](const Command&) { return c.answer; });
        InstallResult res = install_runelite_silent_as_user(r, "Zed", "pw", dirs.exe_dir + "/RuneLiteSetup.exe");
        EXPECT_FALSE(res.ok);
        EXPECT_EQ(res.diagnostic, c.diagnostic);
    }
}

TEST_F(Install, NonZeroExitWithClientPresentIsSuccess) {
    FakeRunner r([&](const Command&) {
        // The client is there when the attempt returns, so exit code 5 is overruled and no further
        // switch is tried.
        place_client("Zed");
        return FakeRunner::fail(5, "reboot needed");
    });
    EXPECT_TRUE(ensure_runelite_installed({r, ui, dirs}, "Zed", "pw"));
    EXPECT_EQ(r.commands.size(), 1u);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(Install, MissingInstallerGivesTheBox) {
    fs::remove(tmp.path() / "pkg" / "RuneLiteSetup.exe");
    FakeRunner r;
    EXPECT_FALSE(ensure_runelite_installed({r, ui, dirs}, "Zed", "pw"));
    EXPECT_TRUE(r.commands.empty());
    ASSERT_EQ(ui.boxes.size(), 1u);
    // The box names where the installer was looked for (beside the program).
    const std::string expected = path_to_utf8(path_from_utf8(dirs.exe_dir) / "RuneLiteSetup.exe");
    EXPECT_NE(ui.boxes[0].msg.find("\nDebug: Installer not found: " + expected), std::string::npos) << ui.boxes[0].msg;
}

TEST_F(Install, NoNameOrNoPasswordRunsNothing) {
    FakeRunner r;
    EXPECT_FALSE(ensure_runelite_installed({r, ui, dirs}, "", "pw"));
    // Capture starts after the empty-name call, so the expected text covers the missing password
    // alone.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ensure_runelite_installed({r, ui, dirs}, "Zed", ""));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[WARN] ensure_runelite_installed called without password for user=Zed\n");
    EXPECT_TRUE(r.commands.empty());
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(Install, InstallerLookupOrder) {
    // A fresh PackageDirs, because the fixture's dirs already point at a folder with an installer.
    PackageDirs d;
    EXPECT_EQ(runelite_installer_path(d), "");
    const fs::path exe = tmp.path() / "exe", appdata = tmp.path() / "appdata";
    test::write_text(appdata / "RuneLiteSetup.exe", "x");
    d.appdata_dir = appdata.string();
    EXPECT_EQ(runelite_installer_path(d), "");  // never APPDATA
    // The files are added from lowest to highest rank, so each new one has to win over those
    // already present.
    test::write_text(exe / "RuneLiteSetup (1).exe", "x");
    d.exe_dir = exe.string();
    EXPECT_EQ(runelite_installer_path(d), (exe / "RuneLiteSetup (1).exe").string());
    test::write_text(exe / "RuneLiteSetup-x64.exe", "x");
    EXPECT_EQ(runelite_installer_path(d), (exe / "RuneLiteSetup-x64.exe").string());
    test::write_text(exe / "RuneLiteSetup.exe", "x");  // the plain name comes first
    EXPECT_EQ(runelite_installer_path(d), (exe / "RuneLiteSetup.exe").string());
    EXPECT_EQ(find_runelite_installer(d), (exe / "RuneLiteSetup.exe").string());
}

// Pure string building, so no fixture is needed. Only the outer blanks and the tab go; the inner
// blank and the apostrophe stay as they are.
TEST(InstallCandidates, TrimmedNameVerbatim) {
    EXPECT_EQ(runelite_exe_candidates_for_user("  Zed O'Hara \t"),
              (std::vector<std::string>{"C:\\Users\\Zed O'Hara\\AppData\\Local\\RuneLite\\RuneLite.exe",
                                        "C:\\Users\\Zed O'Hara\\AppData\\Local\\runelite\\runelite.exe",
                                        "C:\\Users\\Zed O'Hara\\AppData\\Local\\runelite\\RuneLite.exe"}));
}

}  // namespace
}  // namespace zorv
