// Each account's desktop shortcut in the sandbox: its file name, what it
// starts (read back from the .lnk), replacing, the rename's offer and the
// removal.
#include "accounts/account_shortcut.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "platform/text.h"
#include "platform/utf8_path.h"
#include "support/fake_ui.h"
#include "support/shell_link_reader.h"
#include "winsim/winsim_fixture.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;

TEST(ShortcutFileName, MadeSafeAsAFileName) {
    const std::pair<std::string, std::string> cases[] = {
        {"Bank Mule", "Bank Mule.lnk"},
        {"o'brien", "o'brien.lnk"},
        {"a<b>c:d\"e/f\\g|h?i*j", "a_b_c_d_e_f_g_h_i_j.lnk"},
        {"tab\there", "tab_here.lnk"},
        {"dots...", "dots.lnk"},
        {"  ", "_.lnk"},
        {"CON", "CON_.lnk"},
        {"com1", "com1_.lnk"},
        {"nul.txt", "nul.txt_.lnk"},
        {"console", "console.lnk"},
        {"\xD8\xB9\xD9\x84\xD9\x8A", "\xD8\xB9\xD9\x84\xD9\x8A.lnk"},
    };
    for (const auto& [name, file] : cases) EXPECT_EQ(shortcut_file_name(name), file) << name;
}

// The shortcut's arguments come back, split as Windows splits them, as
// "--launch" and the name exactly.
TEST(AccountShortcut, StartsTheProgramWithLaunchAndTheName) {
    const std::string exe = "C:\\Program Files\\Zorv Launcher\\zorv_launcher.exe";
    for (const std::string name : {"Bank Mule", "skiller01", "o'brien \"the\" 2nd", "back\\slash\\",
                                   "\xD8\xB9\xD9\x84\xD9\x8A \xD8\xAD\xD8\xB3\xD9\x86", "--help"}) {
        const ShortcutFields s = account_shortcut(name, exe);
        EXPECT_EQ(s.target, exe);
        EXPECT_EQ(test::split_windows_arguments(s.arguments), (std::vector<std::string>{"--launch", name})) << name;
        EXPECT_TRUE(s.arguments.starts_with("--launch \"")) << s.arguments;
        EXPECT_EQ(s.working_dir, "C:\\Program Files\\Zorv Launcher");
        EXPECT_EQ(s.icon_path, exe);
        EXPECT_EQ(s.description, "Start " + name + " with Zorv Launcher");
    }
}

class AccountShortcutSandbox : public winsim_test::WinsimTest {
protected:
    std::string desktop() { return zorv::trim(winsim({"desktop"}).out); }
    std::optional<test::ShellLink> read(const std::string& name) {
        std::string bytes;
        if (!read_file(path_from_utf8(desktop()) / path_from_utf8(shortcut_file_name(name)), bytes)) return {};
        return test::read_shell_link(bytes);
    }
    const std::string exe = "/opt/zorv/zorv_launcher";
};

TEST_F(AccountShortcutSandbox, WrittenOnTheAdministratorsDesktopAndReplaced) {
    const std::string name = "\xD8\xB9\xD9\x84\xD9\x8A \"x\"";
    const fs::path file = path_from_utf8(desktop()) / path_from_utf8(shortcut_file_name(name));
    ASSERT_TRUE(save_file_atomically(file, "not a shortcut").ok());
    Result<std::string> path = create_account_shortcut(name, exe);
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(path_from_utf8(*path), file);
    std::optional<test::ShellLink> l = read(name);
    ASSERT_TRUE(l) << "the file there before is replaced";
    EXPECT_EQ(l->local_base_path, exe);
    EXPECT_EQ(test::split_windows_arguments(l->arguments), (std::vector<std::string>{"--launch", name}));
    EXPECT_EQ(l->working_dir, "/opt/zorv");
    EXPECT_TRUE(has_account_shortcut(name));
    EXPECT_TRUE(remove_account_shortcut(name));
    EXPECT_FALSE(has_account_shortcut(name));
    EXPECT_TRUE(remove_account_shortcut(name)) << "none is there: nothing to do";
}

TEST_F(AccountShortcutSandbox, TheRowMenusActionLogsWhatHappened) {
    test::FakeUi ui;
    create_shortcut_for_row(ui, "Bank Mule", exe);
    EXPECT_EQ(ui.lines, (std::vector<std::string>{"[OK] Desktop shortcut for 'Bank Mule' created.\n"}));
    EXPECT_TRUE(read("Bank Mule"));
    ui.lines.clear();
    create_shortcut_for_row(ui, "x", "");
    ASSERT_EQ(ui.lines.size(), 1u);
    EXPECT_TRUE(ui.lines[0].starts_with("[ERROR] Desktop shortcut for 'x' not created: ")) << ui.lines[0];
}

TEST_F(AccountShortcutSandbox, ARenameOffersToUpdateTheShortcut) {
    for (bool yes : {false, true}) {
        ASSERT_TRUE(create_account_shortcut("main_iron", exe));
        test::FakeUi ui;
        ui.yes_no_answer = yes;
        offer_shortcut_update(ui, "main_iron", "main_steel", exe);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].kind, "yes-no");
        EXPECT_EQ(has_account_shortcut("main_iron"), !yes);
        EXPECT_EQ(has_account_shortcut("main_steel"), yes);
        if (yes) {
            EXPECT_EQ(test::split_windows_arguments(read("main_steel")->arguments),
                      (std::vector<std::string>{"--launch", "main_steel"}));
            EXPECT_EQ(ui.lines, (std::vector<std::string>{"[OK] Desktop shortcut updated for 'main_steel'.\n"}));
        }
    }
    test::FakeUi ui;
    offer_shortcut_update(ui, "nobody", "somebody", exe);
    EXPECT_TRUE(ui.boxes.empty()) << "no shortcut: nothing to ask";
}

TEST_F(AccountShortcutSandbox, ARemovalDeletesTheShortcut) {
    ASSERT_TRUE(create_account_shortcut("pker_alt", exe));
    ASSERT_TRUE(create_account_shortcut("skiller01", exe));
    test::FakeUi ui;
    drop_account_shortcut(ui, "pker_alt");
    drop_account_shortcut(ui, "never_had_one");
    EXPECT_FALSE(has_account_shortcut("pker_alt"));
    EXPECT_TRUE(has_account_shortcut("skiller01"));
    EXPECT_TRUE(ui.lines.empty());
}

}  // namespace
}  // namespace zorv
