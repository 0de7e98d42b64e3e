// Which RuneLite processes run under one account, and whether a process id
// is live. Everything comes from a fresh `tasklist` listing on every call;
// nothing is kept between calls.
#pragma once

#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/pid.h"
#include "core/user_key.h"
#include "platform/command_runner.h"

namespace zorv {

// True when key can name a file in one folder: not empty, not "." or "..",
// and without "\", "/", ":" or a control character.
bool is_plain_file_name(std::string_view key);

// The positions of the three columns the census reads, -1 when absent.
struct ListingColumns {
    int image = -1;
    int pid = -1;
    int user = -1;
    bool complete() const { return image >= 0 && pid >= 0 && user >= 0; }
};

// Looks the columns up by their English names (header cells trimmed and
// lower-cased). A translated header (German "Abbildname", "Benutzername",
// ...) names none of them; a header of the tool's standard nine columns then
// gives them by position: image 0, PID 1, user name 6.
ListingColumns find_listing_columns(const std::vector<std::string>& header);

// One RuneLite row of a verbose listing.
struct RuneliteRow {
    std::string owner;  // norm_user of the user-name cell
    Pid pid = 0;
};

// Every row whose image is RuneLite.exe and whose PID is not 0, in row
// order. A row whose PID cell is not a decimal number is skipped.
std::vector<RuneliteRow> parse_runelite_rows(std::string_view listing);

// The census of one account from a verbose listing: the PIDs of the rows
// whose owner key equals user_key.
std::vector<Pid> parse_runelite_pids(std::string_view listing, std::string_view user_key);

// The RuneLite PIDs of a listing grouped by owner key, owners in the order
// of their first row.
std::vector<std::pair<std::string, std::vector<Pid>>> runelite_pids_by_owner(std::string_view listing);

// One verbose listing's RuneLite clients, grouped by owner key: every
// question of one guard tick (whose clients run, whether a sticky id is a
// live RuneLite) is answered from one of these.
struct RuneliteCensus {
    bool taken = false;  // false: the listing failed (not started, exit code, time-out)
    std::vector<std::pair<std::string, std::vector<Pid>>> owners;  // in the order of their first row

    // The census of one account in any spelling.
    std::vector<Pid> pids_of(std::string_view user) const;
};

// True when a `tasklist /FI "PID eq n"` table shows pid as RuneLite.exe.
bool pid_listing_shows_runelite(std::string_view listing, Pid pid);

class ProcessCensus {
public:
    explicit ProcessCensus(CommandRunner& runner) : runner_(runner) {}

    // `tasklist /v /fo csv /fi "IMAGENAME eq RuneLite.exe"`, 8 s time-out.
    static Command census_command();
    // `tasklist /FI "PID eq <pid>"`, 4 s time-out.
    static Command pid_command(Pid pid);

    // The census of an account in any spelling; empty when the listing fails.
    std::vector<Pid> list_runelite_pids_for_user(std::string_view username);
    bool runelite_running_for_user(std::string_view user);
    // Every account's clients from one listing. With join_running false the
    // listing is a new one even when an identical listing is under way (its
    // rows may predate a change the caller has seen); others may still share it.
    RuneliteCensus take_census(bool join_running = true);

    // True when any process with that id is listed (0 or less: false, no command).
    bool pid_exists(Pid pid);
    // True when the id is a live RuneLite.exe.
    bool pid_is_runelite(Pid pid);

    // Sharing is on unless turned off (to measure what it saves).
    void set_sharing(bool on);

    // How many listings were actually started (calls that shared a running
    // listing do not count).
    long long listings_started() const;
    // How many calls are waiting for a running listing right now.
    int callers_waiting() const;

private:
    // Runs cmd, or waits for an identical command already running and shares
    // its result. Nothing is kept once that command has ended.
    CommandResult run_shared(const Command& cmd, bool join_running = true);

    CommandRunner& runner_;
    mutable std::mutex mu_;
    struct InFlight {
        long long serial;  // which start made it
        std::shared_future<CommandResult> result;
    };
    std::map<std::string, InFlight> in_flight_;
    long long started_ = 0;
    int waiting_ = 0;
    bool sharing_ = true;
};

}  // namespace zorv
