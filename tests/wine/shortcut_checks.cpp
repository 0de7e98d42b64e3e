#include "shortcut_checks.h"

#include <windows.h>

#include <filesystem>

#include "../support/shell_link_reader.h"
#include "accounts/account_shortcut.h"
#include "platform/desktop_shortcut.h"
#include "platform/file_io.h"
#include "platform/utf8_path.h"

namespace zorv::wine_checks {

namespace {

std::string shown_link(const test::ShellLink& l) {
    return "path \"" + l.local_base_path + "\", arguments \"" + l.arguments + "\", folder \"" + l.working_dir +
           "\", icon \"" + l.icon_location + "\" " + std::to_string(l.icon_index) + ", description \"" + l.name +
           "\"";
}

void check_one(CheckFn check, const std::string& scratch, const std::string& account) {
    const std::string exe = "C:\\Program Files\\Zorv Launcher\\zorv_launcher.exe";
    const ShortcutFields fields = account_shortcut(account, exe);
    const std::string path = scratch + "\\" + shortcut_file_name(account);
    const Status old_file = save_file_atomically(path_from_utf8(path), "not a shortcut");
    check(old_file.ok(), "a file stands where the shortcut of '" + account + "' goes", old_file.error());
    const Status written = write_shortcut(path, fields);
    std::string bytes;
    read_file(path_from_utf8(path), bytes);
    const std::optional<test::ShellLink> l = test::read_shell_link(bytes);
    const std::string what = "the shell writes the shortcut of '" + account + "'";
    if (!written || !l) {
        check(false, what, written ? "the file is no shell link the reader knows" : written.error());
        return;
    }
    const bool same = l->local_base_path == exe && l->working_dir == fields.working_dir &&
                      l->arguments == fields.arguments && l->icon_location == exe && l->icon_index == 0 &&
                      l->name == fields.description;
    check(same, what + ", replacing the file there", shown_link(*l));
    // Its "Run as administrator" (SLDF_RUNAS_USER) is not looked for: Wine's
    // shell writes link flags of its own and drops that one.
    check(test::split_windows_arguments(l->arguments) == std::vector<std::string>{"--launch", account},
          "its arguments read back as --launch and '" + account + "'", l->arguments);
    check(remove_shortcut(path) && !std::filesystem::exists(path_from_utf8(path)), "the shortcut of '" + account +
                                                                                       "' is removed", "");
}

}  // namespace

void check_shortcuts(CheckFn check, const std::string& scratch) {
    for (const std::string account : {"Bank Mule", "o'brien \"2\"", "\xD8\xB9\xD9\x84\xD9\x8A \xD8\xAD\xD8\xB3\xD9\x86"})
        check_one(check, scratch, account);
    const Result<std::string> desktop = desktop_folder();
    check(desktop && !desktop->empty(), "Windows names the Desktop folder", desktop ? *desktop : desktop.error());
}

}  // namespace zorv::wine_checks
