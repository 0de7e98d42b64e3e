// The account type store: "Jagex" or "RuneLite" per Windows user name, in
// accounts_types.json of the application-data folder.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace zorv {

// The store as read at one moment: a listing asks it for every user without
// opening the file again.
class AccountTypes {
public:
    AccountTypes() = default;
    // "RuneLite" when the stored value starts with r/R, else "Jagex". Never fails.
    std::string get_account_type(const std::string& username) const;

private:
    friend class AccountTypeStore;
    std::shared_ptr<const nlohmann::ordered_json> store_;  // null: no usable store (every account "Jagex")
};

class AccountTypeStore {
public:
    explicit AccountTypeStore(std::string appdata_dir);

    const std::string& path() const { return path_; }
    // Creates the folder and an empty store when none exists; never fails.
    void ensure_meta() const;
    // Records acc_type for username (letter case kept). A damaged store is set
    // aside first (set_aside_damaged); the copy's path is returned, empty when
    // there was none. Throws on a failure to write or to keep the copy, when
    // the store is there but cannot be read, or when it holds valid JSON
    // that is not an object; the store is then left as it was.
    std::string save_account_type(const std::string& username, const std::string& acc_type) const;
    // A store that is not empty and cannot be read as JSON (or is nested too
    // deep, or is larger than 16 MiB) is moved to the first free one of
    // accounts_types.json.damaged, .damaged.2, ... (an earlier copy is never
    // overwritten) and replaced by an empty store. Returns the copy's path; empty when the store is fine
    // or missing. Throws when no copy could be kept: the store is then left
    // as it was.
    std::string set_aside_damaged() const;
    // "RuneLite" when the stored value starts with r/R, else "Jagex". Never fails.
    std::string get_account_type(const std::string& username) const;
    // The entry stored for username as it is written (none: no entry, or no
    // readable store).
    std::optional<std::string> stored_type(const std::string& username) const;
    // Puts username's entry back as it was before a creation that is undone:
    // previous, or no entry when previous is none. Fails as
    // save_account_type does; a store that holds no entry for username and
    // should hold none is left untouched.
    Status restore_account_type(const std::string& username, const std::optional<std::string>& previous) const;
    // Reads the store once, for many look-ups. Never fails.
    AccountTypes read_types() const;

private:
    std::string dir_;
    std::string path_;
};

// The log box's line about a damaged store set aside as copy_path.
std::string damaged_store_line(const std::string& copy_path);
// Sets a damaged store aside (set_aside_damaged) and returns the log line
// that says so, or why no copy could be kept; nothing when the store is fine.
std::optional<std::string> set_aside_damaged_store(const AccountTypeStore& store);

}  // namespace zorv
