// New accounts whose set-up has not finished. A set-up takes up to a few
// minutes on a worker that the program's end does not wait for: a close, a
// kill or a failed step leaves an account without RuneLite or its settings.
// Each set-up is recorded in "unfinished_setups.json" of the application-data
// folder before it starts and the record goes only when every step has
// succeeded; the next start runs the recorded ones again (the password is
// never written anywhere, so it is asked for again).
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "launch/provisioning.h"

namespace zorv {

inline constexpr const char* kUnfinishedSetupsFile = "unfinished_setups.json";

class UnfinishedSetups {
public:
    explicit UnfinishedSetups(std::string appdata_dir);
    const std::string& path() const { return path_; }

    // name's set-up starts: recorded in the file and as running.
    void started(const std::string& name);
    // name's set-up has ended on its worker; ok: every step succeeded, and
    // the record goes.
    void ended(const std::string& name, bool ok);
    // The set-ups running in this process, in the order they started.
    std::vector<std::string> running() const;
    // The recorded names. A damaged file (not a list of names) reads as the
    // names it still shows; the next change keeps it as the first free one
    // of unfinished_setups.json.damaged, .damaged.2, ... before replacing it,
    // and leaves it as it is when no copy can be kept.
    std::vector<std::string> recorded() const;
    // Drops name's record (the account is gone).
    void forget(const std::string& name);

private:
    // *damaged (when given): the file is there but is not a list of names,
    // or cannot be read.
    std::vector<std::string> read_locked(bool* damaged) const;
    // Throws when the file cannot be written, or when it is damaged and no
    // copy of it can be kept.
    void write_locked(const std::vector<std::string>& names, bool damaged) const;

    std::string dir_;
    std::string path_;
    mutable std::mutex mu_;
    std::vector<std::string> running_;
};

// The question a close asks while set-ups run; nothing when none runs.
std::optional<std::string> close_during_setup_question(const std::vector<std::string>& running);

// What the tracked set-up and its repeat need.
struct SetupDeps {
    ProvisionEnv env;
    UnfinishedSetups* record = nullptr;
    std::function<bool(std::function<void()> job)> run_bg;  // false: no worker could be started
};

// Records name, then runs post_create_user_setup on a worker; the record goes
// when every step succeeded. False when no worker could be started (the
// record stays, for the next start).
bool start_recorded_setup(const SetupDeps& deps, const std::string& name, const std::string& password);

// On start, once the list has loaded (UI thread): every recorded account that
// is listed is set up again after a log line and its password; a record of an
// account that is not listed any more is dropped (an empty list changes
// nothing: the listing may have failed). A cancelled password, a wrong one or
// a failed step keeps the record for the next start.
void resume_unfinished_setups(const SetupDeps& deps, const std::vector<std::string>& listed);

}  // namespace zorv
