// Work on an account that must not be left half done: a new account's
// creation, its set-up, and a rename. Each is recorded in
// "unfinished_setups.json" of the application-data folder before its first
// step and the record goes only when its last step has succeeded, so that a
// close, a kill or a failed step is finished (or undone) at the next start.
// No password is ever written here.
//
// Written form: a JSON list. A set-up is the account's name as a string (the
// form older versions wrote); a creation is {"create": NAME, "type": TYPE,
// "previous_type": TYPE or null}; a rename is {"rename": OLD, "to": NEW}.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace zorv {

inline constexpr const char* kUnfinishedSetupsFile = "unfinished_setups.json";

enum class UnfinishedKind { Setup, Create, Rename };

struct UnfinishedEntry {
    UnfinishedKind kind = UnfinishedKind::Setup;
    std::string name;      // the account; a rename's new name
    std::string old_name;  // Rename: the name before
    std::string type;      // Create: the type chosen
    // Create: the type store's entry for name before this creation (none:
    // there was none), put back when the creation is undone.
    std::optional<std::string> previous_type;

    static UnfinishedEntry setup(std::string name) { return {UnfinishedKind::Setup, std::move(name), {}, {}, {}}; }
    static UnfinishedEntry create(std::string name, std::string type, std::optional<std::string> previous) {
        return {UnfinishedKind::Create, std::move(name), {}, std::move(type), std::move(previous)};
    }
    static UnfinishedEntry rename(std::string old_name, std::string new_name) {
        return {UnfinishedKind::Rename, std::move(new_name), std::move(old_name), {}, {}};
    }
    bool operator==(const UnfinishedEntry&) const = default;
};

class UnfinishedSetups {
public:
    explicit UnfinishedSetups(std::string appdata_dir);
    const std::string& path() const { return path_; }

    // Records entry (once); a failure to write says why, and nothing is
    // recorded.
    Status add(const UnfinishedEntry& entry);
    // from becomes to in one write (to goes in from's place; added when from
    // is not there).
    Status replace(const UnfinishedEntry& from, const UnfinishedEntry& to);
    // Drops entry's record.
    Status drop(const UnfinishedEntry& entry);
    // Every recorded entry, in the order they were recorded.
    std::vector<UnfinishedEntry> entries() const;

    // name's set-up starts: recorded in the file and as running.
    void started(const std::string& name);
    // name's set-up has ended on its worker; ok: every step succeeded, and
    // the record goes.
    void ended(const std::string& name, bool ok);
    // The set-ups running in this process, in the order they started.
    std::vector<std::string> running() const;
    // The names of the recorded set-ups. A damaged file (not a list of
    // entries, or larger than a record can be) reads as the entries it still
    // shows; the next change keeps it as the first free one of
    // unfinished_setups.json.damaged, .damaged.2, ... before replacing it,
    // and leaves it as it is when no copy can be kept.
    std::vector<std::string> recorded() const;
    // Drops name's set-up record (the account is gone).
    void forget(const std::string& name);

    // At start: a damaged file is kept as its numbered copy and replaced by
    // the entries it still shows. Returns the log line that says so (or why
    // no copy could be kept); nothing when the file is sound or missing.
    std::optional<std::string> set_aside_damaged();

private:
    // *damaged: the file is there but is not a list of entries, cannot be
    // read, or is too large.
    std::vector<UnfinishedEntry> read_locked(bool* damaged) const;
    // A damaged file is kept first (*copy_path: where); a failure to keep it
    // or to write leaves the file as it was.
    Status write_locked(const std::vector<UnfinishedEntry>& entries, bool damaged,
                        std::string* copy_path = nullptr) const;
    // Changes the entries under the lock and writes them when change says so.
    template <class Change>
    Status update(Change change);

    std::string dir_;
    std::string path_;
    mutable std::mutex mu_;
    std::vector<std::string> running_;
};

}  // namespace zorv
