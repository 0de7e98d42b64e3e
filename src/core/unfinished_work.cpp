#include "core/unfinished_work.h"

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/json_form.h"
#include "core/json_read.h"
#include "platform/file_io.h"
#include "platform/text.h"
#include "platform/utf8_path.h"

namespace zorv {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

namespace {

std::string text_member(const ojson& o, const char* key) {
    auto it = o.find(key);
    return (it != o.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

// One item of the list; nothing when it is not one of the three forms.
std::optional<UnfinishedEntry> entry_from_json(const ojson& v) {
    if (v.is_string()) return UnfinishedEntry::setup(v.get<std::string>());
    if (!v.is_object()) return std::nullopt;
    if (std::string name = text_member(v, "create"); !name.empty()) {
        const std::string type = text_member(v, "type");
        auto prev = v.find("previous_type");
        if (type.empty() || prev == v.end() || !(prev->is_string() || prev->is_null())) return std::nullopt;
        return UnfinishedEntry::create(name, type, prev->is_string() ? std::optional(prev->get<std::string>())
                                                                     : std::nullopt);
    }
    std::string from = text_member(v, "rename"), to = text_member(v, "to");
    if (from.empty() || to.empty()) return std::nullopt;
    return UnfinishedEntry::rename(from, to);
}

ojson entry_to_json(const UnfinishedEntry& e) {
    if (e.kind == UnfinishedKind::Setup) return e.name;
    ojson o = ojson::object();
    if (e.kind == UnfinishedKind::Create) {
        o["create"] = e.name;
        o["type"] = e.type;
        o["previous_type"] = e.previous_type ? ojson(*e.previous_type) : ojson(nullptr);
    } else {
        o["rename"] = e.old_name;
        o["to"] = e.name;
    }
    return o;
}

// The entries a record's text holds, each once; false when the text is not
// empty and not a list of entries (some may still have been read).
bool read_entries(const std::string& text, std::vector<UnfinishedEntry>& out) {
    if (trim(text).empty()) return true;
    const std::optional<ojson> doc = parse_json_bounded(text);
    if (!doc || !doc->is_array()) return false;
    bool sound = true;
    for (const auto& v : *doc) {
        std::optional<UnfinishedEntry> e = entry_from_json(v);
        if (!e) sound = false;
        else if (std::find(out.begin(), out.end(), *e) == out.end()) out.push_back(std::move(*e));
    }
    return sound;
}

bool is_setup_of(const UnfinishedEntry& e, const std::string& name) {
    return e.kind == UnfinishedKind::Setup && e.name == name;
}

}  // namespace

UnfinishedSetups::UnfinishedSetups(std::string appdata_dir)
    : dir_(std::move(appdata_dir)), path_(path_to_utf8(path_from_utf8(dir_) / kUnfinishedSetupsFile)) {}

std::vector<UnfinishedEntry> UnfinishedSetups::read_locked(bool* damaged) const {
    std::string text;
    std::vector<UnfinishedEntry> out;
    const FileRead r = read_file_within(path_from_utf8(path_), kStoreSizeLimit, text);
    const bool sound = r == FileRead::Missing || (r == FileRead::Ok && read_entries(text, out));
    if (damaged) *damaged = !sound;
    return out;
}

Status UnfinishedSetups::write_locked(const std::vector<UnfinishedEntry>& entries, bool damaged,
                                      std::string* copy_path) const {
    std::error_code ec;
    fs::create_directories(path_from_utf8(dir_), ec);
    ojson list = ojson::array();
    for (const UnfinishedEntry& e : entries) list.push_back(entry_to_json(e));
    try {
        // A damaged record is kept beside the new one, so that what it held
        // can still be read by hand; without that copy it is not replaced.
        if (damaged) {
            const fs::path copy = keep_numbered_copy(path_from_utf8(path_), ".damaged");
            if (copy_path) *copy_path = path_to_utf8(copy);
        }
        if (Status saved = save_file_atomically(path_from_utf8(path_), write_json_form(list, 2, NonAscii::Escape));
            !saved)
            return fail(cannot_write_text(path_from_utf8(path_), saved.error()));
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return {};
}

template <class Change>
Status UnfinishedSetups::update(Change change) {
    bool damaged = false;
    std::vector<UnfinishedEntry> entries = read_locked(&damaged);
    if (!change(entries) && !damaged) return {};
    return write_locked(entries, damaged);
}

Status UnfinishedSetups::add(const UnfinishedEntry& entry) {
    std::lock_guard<std::mutex> lk(mu_);
    return update([&](std::vector<UnfinishedEntry>& v) {
        if (std::find(v.begin(), v.end(), entry) != v.end()) return false;
        v.push_back(entry);
        return true;
    });
}

Status UnfinishedSetups::replace(const UnfinishedEntry& from, const UnfinishedEntry& to) {
    std::lock_guard<std::mutex> lk(mu_);
    return update([&](std::vector<UnfinishedEntry>& v) {
        auto it = std::find(v.begin(), v.end(), from);
        const bool has_to = std::find(v.begin(), v.end(), to) != v.end();
        if (it != v.end() && has_to) v.erase(it);
        else if (it != v.end()) *it = to;
        else if (!has_to) v.push_back(to);
        return true;
    });
}

Status UnfinishedSetups::drop(const UnfinishedEntry& entry) {
    std::lock_guard<std::mutex> lk(mu_);
    return update([&](std::vector<UnfinishedEntry>& v) { return std::erase(v, entry) > 0; });
}

std::vector<UnfinishedEntry> UnfinishedSetups::entries() const {
    std::lock_guard<std::mutex> lk(mu_);
    return read_locked(nullptr);
}

void UnfinishedSetups::started(const std::string& name) {
    std::lock_guard<std::mutex> lk(mu_);
    running_.push_back(name);
    // Without the record the set-up still runs; only its repeat is lost.
    (void)update([&](std::vector<UnfinishedEntry>& v) {
        if (std::any_of(v.begin(), v.end(), [&](const UnfinishedEntry& e) { return is_setup_of(e, name); }))
            return false;
        v.push_back(UnfinishedEntry::setup(name));
        return true;
    });
}

void UnfinishedSetups::ended(const std::string& name, bool ok) {
    std::lock_guard<std::mutex> lk(mu_);
    if (auto it = std::find(running_.begin(), running_.end(), name); it != running_.end()) running_.erase(it);
    if (!ok || std::find(running_.begin(), running_.end(), name) != running_.end()) return;
    bool damaged = false;
    std::vector<UnfinishedEntry> v = read_locked(&damaged);
    if (std::erase_if(v, [&](const UnfinishedEntry& e) { return is_setup_of(e, name); }) == 0) return;
    (void)write_locked(v, damaged);
}

std::vector<std::string> UnfinishedSetups::running() const {
    std::lock_guard<std::mutex> lk(mu_);
    return running_;
}

std::vector<std::string> UnfinishedSetups::recorded() const {
    std::vector<std::string> names;
    for (const UnfinishedEntry& e : entries())
        if (e.kind == UnfinishedKind::Setup) names.push_back(e.name);
    return names;
}

void UnfinishedSetups::forget(const std::string& name) {
    ended(name, true);
}

std::optional<std::string> UnfinishedSetups::set_aside_damaged() {
    std::lock_guard<std::mutex> lk(mu_);
    std::string text;
    const FileRead r = read_file_within(path_from_utf8(path_), kStoreSizeLimit, text);
    bool damaged = false;
    const std::vector<UnfinishedEntry> kept = read_locked(&damaged);
    if (!damaged) return std::nullopt;
    const std::string why =
        r == FileRead::Ok ? "it is not a list of unfinished work" : file_read_problem(r, kStoreSizeLimit);
    std::string copy;
    if (Status s = write_locked(kept, true, &copy); !s)
        return "[ERROR] " + path_ + " is damaged (" + why + ") and no copy of it could be kept: " + s.error() + "\n";
    return "[WARN] " + path_ + " was damaged (" + why + "); " + std::to_string(kept.size()) +
           " unfinished account changes could still be read from it. It is kept as " + copy + "\n";
}

}  // namespace zorv
