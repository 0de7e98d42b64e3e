// The account type store: "Jagex" or "RuneLite" per Windows user name, in
// accounts_types.json of the application-data folder.
#pragma once

#include <string>

namespace zorv {

class AccountTypeStore {
public:
    explicit AccountTypeStore(std::string appdata_dir);

    const std::string& path() const { return path_; }
    // Creates the folder and an empty store when none exists; never fails.
    void ensure_meta() const;
    // Records acc_type for username (letter case kept). Throws on a failure to
    // write, or when the store holds valid JSON that is not an object.
    void save_account_type(const std::string& username, const std::string& acc_type) const;
    // "RuneLite" when the stored value starts with r/R, else "Jagex". Never fails.
    std::string get_account_type(const std::string& username) const;

private:
    std::string dir_;
    std::string path_;
};

}  // namespace zorv
