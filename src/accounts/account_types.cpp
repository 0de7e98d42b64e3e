#include "accounts/account_types.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/file_io.h"
#include "core/json_read.h"
#include "platform/text.h"
#include "platform/utf8_path.h"
#include "core/json_form.h"

namespace zorv {

namespace fs = std::filesystem;

namespace {

std::string render(const ojson& store) { return write_json_form(store, 2, NonAscii::Escape); }

// The store's own way to fail (its callers catch std::exception): the
// writer's reason becomes a "cannot write <path>: ..." exception.
void save_or_throw(const std::string& path, const std::string& text) {
    if (Status saved = save_file_atomically(path_from_utf8(path), text); !saved)
        throw std::runtime_error(cannot_write_text(path_from_utf8(path), saved.error()));
}

}  // namespace

AccountTypeStore::AccountTypeStore(std::string appdata_dir)
    : dir_(std::move(appdata_dir)), path_(path_to_utf8(path_from_utf8(dir_) / "accounts_types.json")) {}

void AccountTypeStore::ensure_meta() const {
    std::error_code ec;
    fs::create_directories(path_from_utf8(dir_), ec);
    if (fs::exists(path_from_utf8(path_), ec)) return;
    (void)save_file_atomically(path_from_utf8(path_), "{}");  // a store that cannot be made is reported on saving
}

std::string AccountTypeStore::set_aside_damaged() const {
    std::string text;
    const FileRead r = read_file_within(path_from_utf8(path_), kStoreSizeLimit, text);
    if (r == FileRead::Missing || r == FileRead::Unreadable) return {};
    // A store nested deeper than the reader allows, or larger than a store
    // can grow, counts as damaged.
    if (r == FileRead::Ok && (trim(text).empty() || parse_json_bounded(text))) return {};
    // Keep the damaged store beside the new one, so the types it held can
    // still be recovered by hand.
    const fs::path copy = move_to_numbered_copy(path_from_utf8(path_), ".damaged");
    save_or_throw(path_, "{}");
    return path_to_utf8(copy);
}

std::string AccountTypeStore::save_account_type(const std::string& username, const std::string& acc_type) const {
    ensure_meta();
    const std::string copy = set_aside_damaged();
    std::string text;
    ojson store = ojson::object();
    std::error_code ec;
    const bool present = fs::exists(fs::symlink_status(path_from_utf8(path_), ec));
    // A store that is there but cannot be read (held open by another
    // program, no access) would be replaced by this one name alone.
    if (!read_file(path_from_utf8(path_), text) && present)
        throw std::runtime_error("accounts_types.json cannot be opened; it is left as it was");
    if (!trim(text).empty()) {
        std::optional<ojson> parsed = parse_json_bounded(text);
        if (!parsed) throw std::runtime_error("accounts_types.json cannot be read");
        if (!parsed->is_object()) throw std::runtime_error("accounts_types.json does not hold a JSON object");
        store = std::move(*parsed);
    }
    store[username] = acc_type;
    save_or_throw(path_, render(store));
    return copy;
}

AccountTypes AccountTypeStore::read_types() const {
    AccountTypes types;
    std::string text;
    if (!read_file(path_from_utf8(path_), text)) return types;
    std::optional<ojson> store = parse_json_bounded(text);
    // The result owns its parsed data, so many lookups can share one read, and later saves do not
    // change it.
    if (store && store->is_object()) types.store_ = std::make_shared<const ojson>(std::move(*store));
    return types;
}

std::optional<std::string> AccountTypeStore::stored_type(const std::string& username) const {
    const AccountTypes types = read_types();
    if (!types.store_) return std::nullopt;
    auto it = types.store_->find(username);
    if (it == types.store_->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

Status AccountTypeStore::restore_account_type(const std::string& username,
                                              const std::optional<std::string>& previous) const {
    try {
        if (previous) {
            save_account_type(username, *previous);
            return {};
        }
        std::string text;
        if (!read_file(path_from_utf8(path_), text)) return {};  // no store: no entry
        std::optional<ojson> store = parse_json_bounded(text);
        if (!store || !store->is_object() || !store->contains(username)) return {};
        store->erase(username);
        save_or_throw(path_, render(*store));
        return {};
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

std::string AccountTypeStore::get_account_type(const std::string& username) const {
    return read_types().get_account_type(username);
}

std::string AccountTypes::get_account_type(const std::string& username) const {
    if (!store_) return "Jagex";
    auto it = store_->find(username);
    if (it == store_->end() || !it->is_string()) return "Jagex";
    const std::string& v = it->get_ref<const std::string&>();
    // Only the first letter decides: "runelite" and "R" give "RuneLite", while an empty string or
    // any other text gives "Jagex".
    return (!v.empty() && (v[0] == 'r' || v[0] == 'R')) ? "RuneLite" : "Jagex";
}

std::string damaged_store_line(const std::string& copy_path) {
    return "[WARN] accounts_types.json was damaged: every account showed as Jagex. It is kept as " + copy_path +
           "\n";
}

std::optional<std::string> set_aside_damaged_store(const AccountTypeStore& store) {
    try {
        const std::string copy = store.set_aside_damaged();
        // No copy means nothing was set aside, so there is no line to log.
        if (copy.empty()) return std::nullopt;
        return damaged_store_line(copy);
    } catch (const std::exception& e) {
        return std::string("[ERROR] accounts_types.json is damaged and no copy of it could be kept: ") + e.what() +
               "\n";
    }
}

}  // namespace zorv
