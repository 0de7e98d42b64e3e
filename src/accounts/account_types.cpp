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

}  // namespace

AccountTypeStore::AccountTypeStore(std::string appdata_dir)
    : dir_(std::move(appdata_dir)), path_(path_to_utf8(path_from_utf8(dir_) / "accounts_types.json")) {}

void AccountTypeStore::ensure_meta() const {
    std::error_code ec;
    fs::create_directories(path_from_utf8(dir_), ec);
    if (fs::exists(path_from_utf8(path_), ec)) return;
    try {
        write_file_atomically(path_from_utf8(path_), "{}");
    } catch (...) {
    }
}

void AccountTypeStore::save_account_type(const std::string& username, const std::string& acc_type) const {
    ensure_meta();
    std::string text;
    ojson store = ojson::object();
    if (read_file(path_from_utf8(path_), text)) {
        // A store nested deeper than the reader allows counts as damaged.
        std::optional<ojson> read = parse_json_bounded(text);
        ojson parsed = read ? std::move(*read) : ojson(ojson::value_t::discarded);
        if (parsed.is_discarded() && !trim(text).empty()) {
            // Keep the damaged store beside the new one, so the types it held
            // can still be recovered by hand.
            std::error_code ec;
            fs::copy_file(path_from_utf8(path_), path_from_utf8(path_ + ".damaged"), fs::copy_options::overwrite_existing,
                          ec);
        } else if (parsed.is_discarded()) {
            // an empty file holds nothing to keep
        } else if (!parsed.is_object()) {
            throw std::runtime_error("accounts_types.json does not hold a JSON object");
        } else {
            store = std::move(parsed);
        }
    }
    store[username] = acc_type;
    write_file_atomically(path_from_utf8(path_), render(store));
}

std::string AccountTypeStore::get_account_type(const std::string& username) const {
    std::string text;
    if (!read_file(path_from_utf8(path_), text)) return "Jagex";
    std::optional<ojson> store = parse_json_bounded(text);
    if (!store || !store->is_object()) return "Jagex";
    auto it = store->find(username);
    if (it == store->end() || !it->is_string()) return "Jagex";
    const std::string& v = it->get_ref<const std::string&>();
    return (!v.empty() && (v[0] == 'r' || v[0] == 'R')) ? "RuneLite" : "Jagex";
}

}  // namespace zorv
