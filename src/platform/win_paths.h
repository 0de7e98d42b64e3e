// Windows paths and the host's file system. Core code never opens a "C:\"
// path without going through host_path.
#pragma once

#include <string>

namespace zorv {

// Identity on Windows. Elsewhere "C:\Users\x" becomes
// "<sandbox>/C/Users/x" (drive letter upper-cased, backslashes to slashes);
// a path that is not a drive path is returned unchanged.
std::string host_path(const std::string& windows_path);

// The Windows folder, without a trailing backslash. On Windows %SystemRoot%
// when it is a sound absolute path (a drive letter, ":\", no control
// character, none of " % < > | ? * and no "." or ".." part), else
// "C:\Windows"; off Windows (the sandbox) always "C:\Windows".
std::string windows_folder();
// The test of windows_folder on one value: the value without its trailing
// backslashes when it is sound, else empty.
std::string sound_windows_folder(const std::string& value);

// The sandbox folder off Windows: $ZORV_SANDBOX, else
// $XDG_DATA_HOME/zorv-sandbox, else ~/.local/share/zorv-sandbox.
std::string sandbox_root();

}  // namespace zorv
