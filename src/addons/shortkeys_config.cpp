#include "addons/shortkeys_config.h"

#include "platform/file_io.h"
#include "core/json_read.h"
#include "platform/text.h"
#include "platform/utf8_path.h"

#include <string_view>
#include <system_error>

namespace zorv {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Unlike value_text, this keeps false-like values as text: 0 becomes "0" and false becomes
// "false"; a missing or null replacement gives "".
std::string replace_text(const ojson& item) {
    auto it = item.find("replace");
    if (it == item.end() || it->is_null()) return "";
    if (it->is_string()) return it->get<std::string>();
    return it->dump();  // a whole number as its digits, the rest as compact JSON
}

}  // namespace

fs::path u8_path(const std::string& utf8) {
    return path_from_utf8(utf8);
}

// Strings are judged by length alone, so "0" and "false" count as true.
bool truthy(const ojson& v) {
    switch (v.type()) {
        case ojson::value_t::null: return false;
        case ojson::value_t::boolean: return v.get<bool>();
        case ojson::value_t::number_integer: return v.get<std::int64_t>() != 0;
        case ojson::value_t::number_unsigned: return v.get<std::uint64_t>() != 0;
        case ojson::value_t::number_float: return v.get<double>() != 0.0;
        case ojson::value_t::string: return !v.get_ref<const std::string&>().empty();
        case ojson::value_t::array:
        case ojson::value_t::object: return !v.empty();
        default: return true;
    }
}

std::string value_text(const ojson& v) {
    if (v.is_string()) return v.get<std::string>();
    // Strings have already returned, so this catches null, false, 0 and empty containers; true
    // still comes out as "true" and 12 as "12".
    if (!truthy(v)) return "";
    return v.dump();
}

Result<fs::path> cfg_path(const std::string& appdata_dir) {
    const fs::path dir = u8_path(appdata_dir) / "addons";
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir, ec))
        return fail("cannot create folder " + path_to_utf8(dir) + (ec ? ": " + ec.message() : ""));
    return dir / "shortkeys.json";
}

ojson default_old_schema() {
    ojson out = ojson::object();
    out["active"] = "default";
    out["profiles"] = ojson::object();
    // The explicit array calls matter: the JSON library would read a plain braced list of such
    // pairs as an object, {"//": "rodero"}.
    out["profiles"]["default"] = ojson::array({ojson::array({"//", "rodero"})});
    out["enabled"] = true;
    out["boundary_mode"] = false;
    return out;
}

namespace {

// Keys of the file this program reads; every other key (and "off_in") is
// kept as it is.
bool known_key(const std::string& key) {
    return key == "active" || key == "profiles" || key == "enabled" || key == "boundary_mode" || key == "items";
}

// The keys the normalised form does not make, in their order in d.
void keep_other_keys(const ojson& d, ojson& out) {
    for (const auto& [key, value] : d.items())
        if (!known_key(key)) out[key] = value;
}

Result<ojson> normalize_known(const ojson& d);

}  // namespace

Result<ojson> normalize_to_old_schema(const ojson& d) {
    Result<ojson> out = normalize_known(d);
    if (out && d.is_object()) keep_other_keys(d, *out);
    return out;
}

std::vector<std::string> off_in_programs(const ojson& data) {
    std::vector<std::string> out;
    auto list = data.find("off_in");
    if (list == data.end() || !list->is_array()) return out;
    for (const ojson& name : *list)
        if (name.is_string() && !trim(name.get<std::string>()).empty()) out.push_back(trim(name.get<std::string>()));
    return out;
}

namespace {

Result<ojson> normalize_known(const ojson& d) {
    ojson out = default_old_schema();
    if (!d.is_object()) return out;
    if (d.contains("enabled")) out["enabled"] = truthy(d["enabled"]);
    if (d.contains("boundary_mode")) out["boundary_mode"] = truthy(d["boundary_mode"]);

    auto profiles = d.find("profiles");
    if (profiles != d.end() && profiles->is_object()) {
        if (!profiles->empty()) out["profiles"] = *profiles;
        ojson& outp = out["profiles"];
        std::string active;
        auto a = d.find("active");
        if (a != d.end() && truthy(*a)) {
            if (!a->is_string()) return fail("'active' is not text");
            active = a->get<std::string>();
            // A name that is itself a profile's (spaces and all) stays as it
            // is, so that what was saved reads back the same; otherwise the
            // name with white space cut off may name one.
            if (!outp.contains(active)) active = trim(active);
        }
        if (active.empty() || !outp.contains(active)) active = outp.empty() ? "default" : outp.begin().key();
        out["active"] = active;
        for (auto& [name, value] : outp.items())
            if (!value.is_array()) value = ojson::array();
        return out;
    }

    auto items = d.find("items");
    if (items != d.end() && items->is_array()) {
        ojson pairs = ojson::array();
        for (const ojson& item : *items) {
            if (!item.is_object()) continue;
            auto en = item.find("enabled");
            if (en != item.end() && !truthy(*en)) continue;
            std::string trigger;
            auto t = item.find("trigger");
            if (t != item.end() && truthy(*t)) {
                if (!t->is_string()) return fail("an item's 'trigger' is not text");
                trigger = trim(t->get<std::string>());
            }
            if (trigger.empty()) continue;
            if (pairs.size() < static_cast<size_t>(kMaxExpansions))
                pairs.push_back(ojson::array({trigger, replace_text(item)}));
        }
        out["profiles"] = ojson::object();
        out["profiles"]["default"] = std::move(pairs);
        out["active"] = "default";
    }
    return out;
}

}  // namespace

Result<LoadResult> load_shortkeys_checked(const std::string& appdata_dir) {
    Result<fs::path> path = cfg_path(appdata_dir);
    if (!path) return path.error_value();
    std::error_code ec;
    if (!fs::exists(*path, ec) && !ec) return LoadResult{default_old_schema(), false, false};
    std::string text;
    if (!read_file(*path, text)) return LoadResult{default_old_schema(), true, false};
    // Older Notepad writes a byte-order mark; it is no part of the JSON.
    if (text.compare(0, kUtf8Bom.size(), kUtf8Bom) == 0) text.erase(0, kUtf8Bom.size());
    std::optional<ojson> parsed = parse_json_bounded(text);
    if (!parsed || !parsed->is_object()) return LoadResult{default_old_schema(), true, false};
    auto profiles = parsed->find("profiles");
    auto items = parsed->find("items");
    const bool item_list =
        !(profiles != parsed->end() && profiles->is_object()) && items != parsed->end() && items->is_array();
    Result<ojson> data = normalize_to_old_schema(*parsed);
    if (!data) return LoadResult{default_old_schema(), true, false};
    return LoadResult{std::move(*data), false, item_list};
}

Result<ojson> load_shortkeys(const std::string& appdata_dir) {
    Result<LoadResult> loaded = load_shortkeys_checked(appdata_dir);
    if (!loaded) return loaded.error_value();
    return std::move(loaded->data);
}

std::string written_form(const ojson& normalised) { return write_json_form(normalised, 2, NonAscii::Keep); }

Status save_shortkeys(const std::string& appdata_dir, const ojson& data) {
    Result<ojson> out = normalize_to_old_schema(data);
    if (!out) return out.error_value();
    Result<fs::path> path = cfg_path(appdata_dir);
    if (!path) return path.error_value();
    return save_file_atomically(*path, written_form(*out));
}

Result<fs::path> keep_copy(const std::string& appdata_dir, const std::string& suffix) {
    Result<fs::path> path = cfg_path(appdata_dir);
    if (!path) return path;
    for (int n = 1; n <= kMaxKeptCopies; ++n) {
        fs::path copy = *path;
        copy += suffix;
        if (n > 1) {
            copy += ".";
            copy += std::to_string(n);
        }
        std::error_code ec;
        if (fs::exists(fs::symlink_status(copy, ec))) continue;
        // Never onto an existing copy: an earlier one stays as it was.
        if (!fs::copy_file(*path, copy, fs::copy_options::none, ec) || ec)
            return fail(ec ? ec.message() : "cannot copy " + path_to_utf8(*path));
        return copy;
    }
    return fail("too many kept copies of " + path_to_utf8(*path));
}

Result<fs::path> keep_bad_copy(const std::string& appdata_dir) { return keep_copy(appdata_dir, ".bad"); }

Result<fs::path> keep_item_list_copy(const std::string& appdata_dir) { return keep_copy(appdata_dir, ".itemlist.bak"); }

std::vector<std::pair<std::string, std::string>> profile_pairs(const ojson& data, const std::string& profile) {
    std::vector<std::pair<std::string, std::string>> out;
    auto profiles = data.find("profiles");
    if (profiles == data.end() || !profiles->is_object()) return out;
    auto p = profiles->find(profile);
    if (p == profiles->end() || !p->is_array()) return out;
    // Values after the second are ignored: ["a", 5, "x"] gives the pair "a" and "5".
    for (const ojson& e : *p)
        if (e.is_array() && e.size() >= 2) out.emplace_back(value_text(e[0]), value_text(e[1]));
    return out;
}

}  // namespace zorv
