// Sticky locks: one small file per account naming the one RuneLite process
// that may live. They outlive the program; the guard, the start-up scan and
// the exit clean-up read them.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "guard/census.h"

namespace zorv {

// The id a lock file's text stores: the member "pid" of a JSON object, an
// integer or a decimal number written as a string. 0 for anything else (no
// object, no member, not JSON, a value that is no process id).
Pid sticky_pid_from_text(std::string_view text);
// The file's text for pid: {"pid": 123}, one line, no line break.
std::string sticky_lock_text(Pid pid);

class StickyLocks {
public:
    // APPDATA_DIR, asked again at every use (the environment may change).
    using AppdataDir = std::function<std::string()>;
    explicit StickyLocks(ProcessCensus& census, AppdataDir appdata_dir = {});

    // <APPDATA_DIR>/rl_sticky, created with its parents.
    std::string sticky_dir();
    // <sticky folder>/<key>.json; empty when the key is not a plain file
    // name, so that no account name can reach a file outside the folder.
    std::string sticky_path(std::string_view user);

    // Replaces the account's lock atomically. Failures are swallowed.
    void write_sticky_lock(std::string_view user, Pid pid);
    // The stored id, 0 when there is none. A damaged file (not a JSON
    // object, larger than a lock can be, unreadable, or not a plain file) is
    // no lock: it is moved aside to the first free <key>.json.damaged,
    // .damaged.2, ... and the damaged listener hears the log line.
    Pid read_sticky_pid(std::string_view user);
    // Who hears of a damaged lock file (the log box); any thread calls it.
    void set_damaged_listener(std::function<void(const std::string& line)> listener);
    // True while the stored id is a live RuneLite.exe.
    bool is_sticky_locked(std::string_view user);
    // Removes the account's lock file if there is one. Failures are swallowed.
    void delete_sticky_lock(std::string_view user);

    // from_user's lock (or none) becomes to_user's (an account renamed).
    void move_sticky_lock(std::string_view from_user, std::string_view to_user);

    // The lock holds for a census: the stored id is not 0 and is one of the
    // census. A lock counts only while its id is a live RuneLite, and the
    // census's row of that id says so: no further command runs.
    bool lock_holds_for(std::string_view user, const std::vector<Pid>& census) {
        return held_lock_pid(user, census) != 0;
    }
    // The stored id when the lock holds for the census, else 0.
    Pid held_lock_pid(std::string_view user, const std::vector<Pid>& census);

private:
    void set_aside(const std::string& path, const std::string& why);

    ProcessCensus& census_;
    AppdataDir appdata_dir_;
    std::mutex listener_mu_;
    std::function<void(const std::string& line)> damaged_listener_;
};

}  // namespace zorv
