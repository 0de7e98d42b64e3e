#include "core/system_tools.h"

#include <gtest/gtest.h>

#include "launch/provisioning.h"
#include "launch/runelite_launch.h"
#include "platform/win_paths.h"
#include "core/ps_command.h"

namespace zorv {
namespace {

// Matching ignores case but keeps the caller's spelling, so "PowerShell.EXE" stays as written at
// the end of the path. A name without an extension gains ".exe", while "chcp.com" keeps its own.
// explorer.exe sits in the Windows folder itself and powershell.exe in a subfolder of System32, so
// a plain join with System32 would miss both.
TEST(SystemTools, EveryToolIsNamedByItsPathInTheSystemFolder) {
    const struct {
        const char* exe;
        const char* path;
    } cases[] = {
        {"powershell.exe", "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"},
        {"explorer.exe", "C:\\Windows\\explorer.exe"},
        {"tasklist.exe", "C:\\Windows\\System32\\tasklist.exe"},
        {"taskkill.exe", "C:\\Windows\\System32\\taskkill.exe"},
        {"reg.exe", "C:\\Windows\\System32\\reg.exe"},
        {"attrib.exe", "C:\\Windows\\System32\\attrib.exe"},
        {"icacls.exe", "C:\\Windows\\System32\\icacls.exe"},
        {"cmd.exe", "C:\\Windows\\System32\\cmd.exe"},
        {"PowerShell.EXE", "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\PowerShell.EXE"},
        {"tasklist", "C:\\Windows\\System32\\tasklist.exe"},
        {"chcp.com", "C:\\Windows\\System32\\chcp.com"},
    };
    for (const auto& c : cases) EXPECT_EQ(system_tool_path(c.exe), c.path) << c.exe;
}

TEST(SystemTools, EveryPowerShellFormStartsThePinnedPowerShell) {
    const std::string pinned = system_tool_path("powershell.exe");
    for (const Command& c : {ps_hidden_bypass_command("x"), ps_bypass_command("x"), ps_hidden_command("x"), ps_interpreter_command("x")}) EXPECT_EQ(c.program, pinned);
}

// Tools that a script starts are pinned too, not only those the program starts.
TEST(SystemTools, ScriptsStartToolsByTheirSystemPaths) {
    const std::string check = password_check_script("skiller01");
    EXPECT_NE(check.find("-FilePath " + ps_literal(system_tool_path("cmd.exe"))), std::string::npos) << check;
    const std::string warm = warm_profile_script("skiller01");
    EXPECT_NE(warm.find("-FilePath " + ps_literal(system_tool_path("cmd.exe"))), std::string::npos) << warm;
}

TEST(SystemTools, OutputIsDecodedAsTheToolWritesIt) {
    // Console tools write in the console's OEM code page.
    Command tl = system_tool_command("tasklist.exe", {"/FO", "CSV"});
    EXPECT_EQ(tl.program, system_tool_path("tasklist.exe"));
    EXPECT_EQ(tl.args, (std::vector<std::string>{"/FO", "CSV"}));
    EXPECT_TRUE(tl.no_window);
    EXPECT_EQ(tl.decoding, OutputDecoding::ConsoleCodePage);
    EXPECT_FALSE(tl.utf8_console);
    // Switched to UTF-8, they are read as UTF-8; bytes stay bytes.
    Command utf8 = with_utf8_console(tl);
    EXPECT_TRUE(utf8.utf8_console);
    EXPECT_EQ(utf8.decoding, OutputDecoding::Utf8);
    tl.decoding = OutputDecoding::Bytes;
    EXPECT_EQ(with_utf8_console(tl).decoding, OutputDecoding::Bytes);
    // PowerShell writes UTF-8 after the prologue, else the OEM code page;
    // the interpreter form hands over the bytes.
    EXPECT_EQ(ps_hidden_bypass_command(ps_utf8_output_prologue() + "'x'").decoding, OutputDecoding::Utf8);
    EXPECT_EQ(ps_bypass_command(ps_utf8_output_prologue() + "'x'").decoding, OutputDecoding::Utf8);
    EXPECT_EQ(ps_hidden_command(ps_utf8_output_prologue() + "'x'").decoding, OutputDecoding::Utf8);
    EXPECT_EQ(ps_hidden_bypass_command("'x'").decoding, OutputDecoding::ConsoleCodePage);
    EXPECT_EQ(ps_interpreter_command(ps_utf8_output_prologue() + "'x'").decoding, OutputDecoding::Bytes);
}

// A sound value is a drive letter, a colon, a backslash and at least one folder name. Trailing
// backslashes are dropped, so "C:\Windows\\" gives "C:\Windows", but "C:\" leaves no folder and is
// refused. "C:Windows" is refused because Windows resolves it against the current folder of that
// drive. Dot parts, empty parts in the middle and characters such as %, quotes and forward slashes
// are refused, not repaired.
TEST(SystemTools, TheWindowsFolderIsTakenOnlyWhenSound) {
    const struct {
        const char* value;
        const char* folder;  // empty: refused
    } cases[] = {
        {"C:\\Windows", "C:\\Windows"},
        {"d:\\WINNT\\", "d:\\WINNT"},
        {"E:\\Program Files\\Win", "E:\\Program Files\\Win"},
        {"C:\\Windows\\\\", "C:\\Windows"},
        {"", ""},
        {"C:\\", ""},
        {"Windows", ""},
        {"\\\\server\\share\\Windows", ""},
        {"C:Windows", ""},
        {"C:\\Win\\..\\Users\\x", ""},
        {"C:\\.\\Windows", ""},
        {"C:\\a\\\\b", ""},
        {"C:\\%TEMP%", ""},
        {"C:\\a\"b", ""},
        {"C:\\a/b", ""},
        {"C:\\a\nb", ""},
        {"C:\\a:b", ""},
        {"1:\\Windows", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(sound_windows_folder(c.value), c.folder) << c.value;
#ifndef _WIN32
    EXPECT_EQ(windows_folder(), "C:\\Windows");  // the sandbox's, whatever the environment says
#endif
}

}  // namespace
}  // namespace zorv
