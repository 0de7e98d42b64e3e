// Stand-in clients that are Windows programs under Wine, for a sandbox Wine
// prefix (scripts/wine_sandbox.sh): there the launcher is the Windows build,
// which finds a client's window by the client's Windows process id, so the
// stand-in must be a Windows window and its id the Windows one.
//
// $ZORV_WINSIM_WINE_CLIENT names the program that starts such a stand-in
// under Wine (the prefix's script, which runs tools/wine/stand_in_client.cpp's
// program). It takes the Linux stand-in's arguments and --pid-file FILE, and
// writes its Windows process id to FILE once its window shows; the sandbox's
// tools show that id, and winsim keeps the host process's id to tell whether
// the client lives and to end it.
#pragma once

#include <optional>
#include <string>

namespace winsim {

// $ZORV_WINSIM_WINE_CLIENT; empty when the stand-ins are the Linux ones.
std::string wine_client_program();

// A path for a new client's pid file, not used before, in the sandbox.
std::string new_pid_file();

// The Windows id the client (host process host_pid, started at start_ticks)
// writes to file; nullopt with *error set when it ends first or has not
// written it within 30 s. The file is removed.
std::optional<long long> wait_for_windows_pid(const std::string& file, long long host_pid,
                                              unsigned long long start_ticks, std::string* error);

}  // namespace winsim
