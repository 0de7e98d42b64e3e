// The program's --create-shortcut NAME and --test-alert, as a user runs them:
// the launcher binary against a sandbox of the test's own, its webhook a
// local HTTP server of the test's own.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "accounts/account_shortcut.h"
#include "e2e/e2e_sandbox.h"
#include "platform/file_io.h"
#include "platform/text.h"
#include "platform/utf8_path.h"
#include "support/scripted_http_server.h"
#include "support/shell_link_reader.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;

class CommandLineActionsE2E : public ::testing::Test, protected test::E2ESandbox {
protected:
    CommandLineActionsE2E() : E2ESandbox(Session::TesterWithoutDisplay) {}
    static CommandResult launcher(const std::vector<std::string>& args) {
        Command c;
        c.program = ZORV_BIN_DIR "/zorv_launcher";
        c.args = args;
        c.timeout_s = 60;
        return make_posix_runner()->run(c);
    }
    static std::optional<test::ShellLink> desktop_link(const std::string& file_name) {
        std::string bytes;
        const fs::path p = path_from_utf8(trim(winsim({"desktop"}).out)) / path_from_utf8(file_name);
        if (!read_file(p, bytes)) return std::nullopt;
        return test::read_shell_link(bytes);
    }
    test::ScopedEnv no_appdata_{"APPDATA", nullptr};  // the sandbox administrator's folder
};

TEST_F(CommandLineActionsE2E, CreateShortcutPutsTheAccountsLinkOnTheDesktop) {
    // Any letter case finds the account; the listed spelling names the link.
    const CommandResult r = launcher({"--create-shortcut", "bank MULE"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Shortcut for 'Bank Mule' created: "), std::string::npos) << r.out;
    std::optional<test::ShellLink> l = desktop_link("Bank Mule.lnk");
    ASSERT_TRUE(l);
    EXPECT_EQ(fs::canonical(l->local_base_path), fs::canonical(ZORV_BIN_DIR "/zorv_launcher"));
    EXPECT_EQ(test::split_windows_arguments(l->arguments), (std::vector<std::string>{"--launch", "Bank Mule"}));
    EXPECT_EQ(fs::canonical(l->working_dir), fs::canonical(ZORV_BIN_DIR));
    EXPECT_EQ(l->icon_location, l->local_base_path);
    EXPECT_EQ(l->name, "Start Bank Mule with Zorv Launcher");
}

TEST_F(CommandLineActionsE2E, AnUnknownNameOrAnAdministratorIsRefused) {
    for (const std::string name : {"nobody", "tester", ""}) {
        const CommandResult r = launcher({"--create-shortcut", name});
        EXPECT_EQ(r.exit_code, 1) << name;
        EXPECT_EQ(r.err, "No account named '" + name + "'.\n") << name;
    }
    const fs::path desktop = path_from_utf8(trim(winsim({"desktop"}).out));
    EXPECT_TRUE(fs::is_empty(desktop));
}

TEST_F(CommandLineActionsE2E, TestAlertReportsTheWebhooksAnswer) {
    test::ScriptedHttpServer server({test::ScriptedHttpServer::reply(429, "", R"({"retry_after": 2.5})")});
    const fs::path settings = path_from_utf8(roaming_appdata()) / "ZorvLauncher" / "zorv_settings.json";
    ASSERT_TRUE(save_file_atomically(settings, "{\"webhook_url\": \"" + server.url("/api/webhooks/9/tok3n") + "\"}").ok());
    CommandResult r = launcher({"--test-alert"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "Test alert: HTTP 429 (asks to wait 2.5 s)\n");
    EXPECT_EQ(r.err.find("tok3n"), std::string::npos);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].body(), R"({"content":"Zorv Launcher test alert"})");

    ASSERT_TRUE(save_file_atomically(settings, "{\"webhook_url\": \"http://127.0.0.1:1/x\"}").ok());
    r = launcher({"--test-alert"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err.starts_with("Test alert: failed: ")) << r.err;
}

}  // namespace
}  // namespace zorv
