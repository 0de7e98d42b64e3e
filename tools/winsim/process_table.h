// The sandbox's processes: stand-in clients that are real child processes of
// the host, recorded in the machine state with their image and owner. A
// record counts only while its host process is alive and still the one that
// was started (same start time), so an exited client drops out of every
// listing even when its PID has been reused.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "winsim/machine.h"

namespace winsim {

struct SimProcess {
    long long pid = 0;         // the id the sandbox's tools show
    long long host_pid = 0;    // the host process: pid, but for a Windows stand-in under Wine (wine_client.h)
    std::string image;         // "RuneLite.exe"
    std::string sid;           // the owner's SID: what ties the process to its user
    std::string user;          // the owner's name: the current name of its SID, else the last one it had
    std::string window_title;  // "N/A" when the stand-in runs without a window
    unsigned long long start_ticks = 0;  // the host's start time of the process
};

// Live recorded processes, in the order they were started, each owner named
// by the current name of its SID (a renamed user's client shows the new
// name; a removed user's the last name its SID had).

std::vector<SimProcess> live_processes(const Machine& m);
// Records the current name of every owner SID that still names a user, so
// a record keeps its SID's last name when the user is removed later.
void remember_owner_names(Machine& m);
// Drops the records whose process has ended.
void prune_processes(Machine& m);

// A host process that is alive (not a zombie): its start time; nullopt otherwise.
std::optional<unsigned long long> host_process_start(long long pid);
// Its name as the host gives it (/proc/<pid>/comm).
std::string host_process_name(long long pid);
// Resident memory in KiB, and CPU time in seconds, of a host process (0 when unknown).
long long host_process_rss_kib(long long pid);
long long host_process_cpu_seconds(long long pid);

// The window title a stand-in for this image shows: "RuneLite",
// "Jagex Launcher", or the image without ".exe".
std::string client_title_for_image(const std::string& image);

// Starts a stand-in client for user (a machine user) detached from the
// caller and records it; returns its PID, or nullopt with *error set. With
// $ZORV_WINSIM_WINE_CLIENT set, the stand-in is a Windows program under Wine
// and its PID the Windows one (wine_client.h).
std::optional<long long> start_client(Machine& m, const std::string& user, const std::string& image,
                                      std::string* error);

// Ends a recorded live process by force and drops its record. False when
// pid is not a live recorded process.
bool end_process(Machine& m, long long pid);

}  // namespace winsim
