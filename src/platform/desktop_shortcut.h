// Desktop shortcuts (.lnk files). On Windows the shell writes them
// (IShellLinkW saved through IPersistFile); off Windows the program writes
// the shell link format itself (the subset below) into the sandbox
// administrator's Desktop folder.
#pragma once

#include <string>

#include "core/result.h"


namespace zorv {

struct ShortcutFields {
    std::string target;       // the program started, a full path
    std::string arguments;    // its command line after the program, quoted already
    std::string working_dir;  // the folder it starts in
    std::string icon_path;    // the file whose icon the shortcut shows
    int icon_index = 0;
    std::string description;  // the shortcut's comment (its tooltip)
};

// The Desktop folder of the user who runs the program (the administrator):
// Windows' Desktop known folder; off Windows the sandbox administrator's
// Desktop, as a host path (created when missing).
Result<std::string> desktop_folder();

// Writes the shortcut to path (a ".lnk" file), replacing one that is there.
Status write_shortcut(const std::string& path, const ShortcutFields& fields);

// Removes the shortcut file at path; success too when there is none.
Status remove_shortcut(const std::string& path);

// Every shortcut asks for the administrator's rights ("Run as
// administrator"): the program needs them.
//
// The shell link bytes of fields (MS-SHLLINK): the header (RunAsUser set), a LinkInfo with
// the target as local base path (ANSI with '?' for what is not ASCII, and
// Unicode), the strings NAME_STRING (the description), WORKING_DIR,
// COMMAND_LINE_ARGUMENTS and ICON_LOCATION in UTF-16, and the terminal
// block. Fails for a string longer than the format holds.
Result<std::string> shell_link_bytes(const ShortcutFields& fields);

}  // namespace zorv
