// The shell link bytes the sandbox's shortcuts are made of, read back by a
// reader of the tests' own.
#include "platform/desktop_shortcut.h"

#include <gtest/gtest.h>

#include "support/shell_link_reader.h"

namespace zorv {
namespace {

ShortcutFields spec_of(const std::string& target, const std::string& args, const std::string& description) {
    ShortcutFields s;
    s.target = target;
    s.arguments = args;
    s.working_dir = target.substr(0, target.find_last_of("\\/"));
    s.icon_path = target;
    s.icon_index = 0;
    s.description = description;
    return s;
}

TEST(ShellLinkBytes, ReadBackAsWritten) {
    const struct {
        const char* what;
        ShortcutFields fields;
    } cases[] = {
        {"plain", spec_of("C:\\Program Files\\Zorv Launcher\\zorv_launcher.exe", "--launch \"Bank Mule\"",
                          "Start Bank Mule with Zorv Launcher")},
        {"Arabic and an emoji",
         spec_of("C:\\Program Files\\\xD8\xB2\xD9\x88\xD8\xB1\xD9\x81\\zorv_launcher.exe",
                 "--launch \"\xD8\xB9\xD9\x84\xD9\x8A \xF0\x9F\x91\x8B\"",
                 "Start \xD8\xB9\xD9\x84\xD9\x8A \xF0\x9F\x91\x8B with Zorv Launcher")},
        {"quotes", spec_of("/opt/zorv/zorv_launcher", "--launch \"o'brien \\\"x\\\"\"", "Start o'brien \"x\"")},
        {"empty arguments", spec_of("C:\\z.exe", "", "")},
    };
    for (const auto& c : cases) {
        Result<std::string> bytes = shell_link_bytes(c.fields);
        ASSERT_TRUE(bytes) << c.what << ": " << bytes.error();
        std::optional<test::ShellLink> l = test::read_shell_link(*bytes);
        ASSERT_TRUE(l) << c.what;
        EXPECT_EQ(l->local_base_path, c.fields.target) << c.what;
        EXPECT_EQ(l->arguments, c.fields.arguments) << c.what;
        EXPECT_EQ(l->working_dir, c.fields.working_dir) << c.what;
        EXPECT_EQ(l->icon_location, c.fields.icon_path) << c.what;
        EXPECT_EQ(l->icon_index, 0) << c.what;
        EXPECT_EQ(l->name, c.fields.description) << c.what;
        EXPECT_EQ(l->show_command, 1u) << c.what << ": a normal window";
        EXPECT_TRUE(l->flags & 0x80) << c.what << ": Unicode strings";
        EXPECT_TRUE(l->flags & 0x2000) << c.what << ": run as administrator";
    }
}

// The ANSI copy of the path carries what ASCII can; the Unicode one all.
TEST(ShellLinkBytes, TheAnsiPathKeepsAsciiAndMarksTheRest) {
    Result<std::string> bytes = shell_link_bytes(spec_of("C:\\\xD8\xB2\\a.exe", "", ""));
    ASSERT_TRUE(bytes);
    EXPECT_NE(bytes->find(std::string("C:\\?\\a.exe\0", 11)), std::string::npos);
}

TEST(ShellLinkBytes, AStringLongerThanTheFormatHoldsIsRefused) {
    Result<std::string> bytes = shell_link_bytes(spec_of("C:\\z.exe", std::string(70000, 'a'), ""));
    EXPECT_FALSE(bytes);
    EXPECT_NE(bytes.error().find("longer"), std::string::npos) << bytes.error();
}

TEST(ShellLinkReader, RefusesWhatIsNoShellLink) {
    EXPECT_FALSE(test::read_shell_link(""));
    EXPECT_FALSE(test::read_shell_link(std::string(200, 'x')));
    Result<std::string> bytes = shell_link_bytes(spec_of("C:\\z.exe", "a", "b"));
    ASSERT_TRUE(bytes);
    EXPECT_FALSE(test::read_shell_link(bytes->substr(0, bytes->size() / 2))) << "cut short";
}

}  // namespace
}  // namespace zorv
