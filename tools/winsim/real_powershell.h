// Real PowerShell behind `winsim powershell`: PowerShell 7 (a .NET tool in a
// cache outside the checkout) runs the program's script unchanged, its
// standard input and output the caller's, with the stand-ins of
// tools/winsim/ps/ loaded first for what PowerShell on Linux lacks.
//
// The stand-ins load as the profile of the PowerShell process: winsim points
// XDG_CONFIG_HOME at the folder that holds them (winsim_ps/ beside winsim,
// or $ZORV_WINSIM_PS_DIR), so the script text and its line numbers stay as
// the program built them. No other profile is read.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "winsim/tool_result.h"

#ifndef ZORV_PWSH_VERSION
#error "ZORV_PWSH_VERSION (tools/winsim/powershell_version) is not defined"
#endif

namespace winsim {

// The version the set-up installs (tools/winsim/powershell_version).
inline std::string pinned_powershell_version() { return ZORV_PWSH_VERSION; }

// The pwsh to run: $ZORV_PWSH when set (set but empty: none, scripts are
// recognised), else the pinned version in the cache
// ($XDG_CACHE_HOME or ~/.cache, zorv/pwsh-<version>/pwsh) when it is there.
// Inline, so that the tests decide as winsim does.
inline std::optional<std::string> real_powershell_path() {
    if (const char* v = std::getenv("ZORV_PWSH")) {
        if (!*v) return std::nullopt;
        return std::string(v);
    }
    std::string cache;
    if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x) cache = x;
    else if (const char* h = std::getenv("HOME"); h && *h) cache = std::string(h) + "/.cache";
    else return std::nullopt;
    const std::string pwsh = cache + "/zorv/pwsh-" + pinned_powershell_version() + "/pwsh";
    if (::access(pwsh.c_str(), X_OK) == 0) return pwsh;
    return std::nullopt;
}

struct PowerShellLine {
    std::string script;
    bool non_interactive = false;
    std::string execution_policy;  // empty when not given
};

// Replaces this process with pwsh running line's script. Returns only when
// pwsh could not be started.
ToolResult exec_real_powershell(const std::string& pwsh, const PowerShellLine& line);

// `winsim ps-engine`: "PowerShell: 7.6.9, real" once real PowerShell has run
// a script with the stand-ins loaded, or "PowerShell: recognised".
ToolResult print_powershell_engine();

}  // namespace winsim
