#include "addons/shortkeys_model.h"

#include "addons/instant_engine.h"
#include "addons/shortkeys_config.h"
#include "platform/file_io.h"
#include "platform/text.h"
#include "platform/utf8_path.h"

#include <filesystem>
#include <system_error>

namespace zorv {

namespace fs = std::filesystem;

ShortkeysModel::ShortkeysModel(std::string appdata_dir, InstantEngine& engine, Store store)
    : appdata_dir_(std::move(appdata_dir)), engine_(engine), store_(std::move(store)) {
    if (!store_) store_ = [](const std::string& dir, const ojson& data) { return save_shortkeys(dir, data); };
    data_ = default_old_schema();
}

Status ShortkeysModel::open() {
    Result<LoadResult> loaded = load_shortkeys_checked(appdata_dir_);
    if (!loaded) {
        hold_writes_ = true;
        record_failure(Failure::Kind::Write, loaded.error());
        return loaded.error_value();
    }
    hold_writes_ = false;
    damaged_copy_.clear();
    if (loaded->unusable) {
        Result<fs::path> copy = keep_bad_copy(appdata_dir_);
        if (copy) damaged_copy_ = path_to_utf8(*copy);
        hold_writes_ = !copy;
    } else if (loaded->item_list) {
        hold_writes_ = !keep_item_list_copy(appdata_dir_);
    }
    data_ = std::move(loaded->data);
    auto active = data_.find("active");
    cur_ = (active != data_.end() && active->is_string()) ? active->get<std::string>() : std::string("default");
    return {};
}

bool ShortkeysModel::start_engine() {
    const bool written = apply_engine();
    // apply_engine() returns before switching the engine on when its write fails. This call starts
    // it all the same, so a disk that cannot be written does not stop the expansions.
    if (engine_.facility_available() && enabled()) engine_.enable();
    return written;
}

bool ShortkeysModel::has_profile(const std::string& name) const {
    auto p = data_.find("profiles");
    return p != data_.end() && p->is_object() && p->contains(name);
}

std::vector<std::string> ShortkeysModel::profile_names() const {
    std::vector<std::string> names;
    auto p = data_.find("profiles");
    if (p != data_.end() && p->is_object())
        for (auto it = p->begin(); it != p->end(); ++it) names.push_back(it.key());
    return names;
}

ShortkeysModel::Pairs ShortkeysModel::stored_pairs() const { return profile_pairs(data_, cur_); }

// The fallback is passed as JSON so that value() returns whatever type is stored; a stored 1 then
// goes through truthy instead of failing as a bool. A missing setting counts as on here, but as
// off for the boundary mode.
bool ShortkeysModel::enabled() const { return truthy(data_.value("enabled", ojson(true))); }

bool ShortkeysModel::boundary() const { return truthy(data_.value("boundary_mode", ojson(false))); }

bool ShortkeysModel::facility_available() const { return engine_.facility_available(); }

std::string ShortkeysModel::status_text() const {
    if (!engine_.facility_available()) return "Engine: OFF (keyboard not installed)";
    if (enabled() && engine_.is_enabled()) return "Engine: ON";
    return "Engine: OFF";
}

ojson& ShortkeysModel::profiles() {
    if (!data_.contains("profiles") || !data_["profiles"].is_object()) data_["profiles"] = ojson::object();
    return data_["profiles"];
}

std::string ShortkeysModel::shown_path() const {
    // Built without cfg_path, which creates the folder and can throw; this runs while another
    // failure is being recorded.
    return path_to_utf8(u8_path(appdata_dir_) / "addons" / "shortkeys.json");
}

void ShortkeysModel::record_failure(Failure::Kind kind, const std::string& reason) {
    failure_ = Failure{kind, shown_path(), reason};
}

std::optional<ShortkeysModel::Failure> ShortkeysModel::take_failure() { return std::exchange(failure_, std::nullopt); }

bool ShortkeysModel::write() {
    if (hold_writes_) return true;  // the file stays as it is until save()
    Status stored = store_(appdata_dir_, data_);
    if (!stored) record_failure(Failure::Kind::Write, stored.error());
    return stored.ok();
}

bool ShortkeysModel::apply_engine() {
    const bool on = enabled();
    const bool boundary_mode = boundary();
    engine_.set_boundary(boundary_mode);
    engine_.set_map(stored_pairs());
    engine_.set_off_in(off_in_programs(data_));
    data_["enabled"] = on;
    data_["boundary_mode"] = boundary_mode;
    if (!write()) return false;
    if (!on) engine_.disable();
    else if (engine_.facility_available()) engine_.enable();
    return true;
}

bool ShortkeysModel::set_options(bool enabled, bool boundary) {
    data_["enabled"] = enabled;
    data_["boundary_mode"] = boundary;
    return apply_engine();
}

std::vector<std::string> ShortkeysModel::off_in() const { return off_in_programs(data_); }

bool ShortkeysModel::set_off_in(const std::vector<std::string>& programs) {
    std::vector<std::string> names;
    for (const std::string& p : programs)
        if (!trim(p).empty()) names.push_back(trim(p));
    if (names == off_in()) return true;
    data_["off_in"] = ojson::array();
    for (const std::string& n : names) data_["off_in"].push_back(n);
    return apply_engine();
}

bool ShortkeysModel::select(const std::string& name) {
    // The name is not checked and "active" in data_ stays as it was, so the selection is not
    // remembered in the file.
    cur_ = name;
    return apply_engine();
}

ShortkeysModel::Outcome ShortkeysModel::add_profile(const std::string& name) {
    if (name.empty()) return Outcome::Unchanged;
    if (has_profile(name)) return Outcome::Exists;
    profiles()[name] = ojson::array();
    cur_ = name;
    // On failure the new profile stays in memory and selected, but the engine keeps its earlier
    // map.
    if (!write()) return Outcome::WriteFailed;
    apply_engine();
    return Outcome::Done;
}

ShortkeysModel::Outcome ShortkeysModel::rename_profile(const std::string& name) {
    if (!has_profile(cur_) || name.empty() || name == cur_) return Outcome::Unchanged;
    if (has_profile(name)) return Outcome::Exists;
    ojson& all = profiles();
    // Taken out before the erase, which destroys the old entry. Renaming "default" is not barred
    // here, unlike deleting it.
    ojson moved = std::move(all[cur_]);
    all.erase(cur_);
    all[name] = std::move(moved);  // to the end of the stored order
    cur_ = name;
    if (!write()) return Outcome::WriteFailed;
    apply_engine();
    return Outcome::Done;
}

ShortkeysModel::DeleteCheck ShortkeysModel::delete_check() const {
    if (cur_ == "default") return DeleteCheck::Default;
    if (!has_profile(cur_)) return DeleteCheck::NotStored;
    return DeleteCheck::Ask;
}

ShortkeysModel::Outcome ShortkeysModel::delete_profile() {
    // Checked again, so a caller that did not ask first still cannot delete "default".
    if (delete_check() != DeleteCheck::Ask) return Outcome::Unchanged;
    ojson& all = profiles();
    all.erase(cur_);
    cur_ = all.empty() ? std::string("default") : all.begin().key();
    if (!write()) return Outcome::WriteFailed;
    apply_engine();
    return Outcome::Done;
}

ShortkeysModel::Pairs ShortkeysModel::kept_rows(const Pairs& rows) {
    Pairs kept;
    for (const auto& [t, r] : rows) {
        std::string trigger = trim(t);
        if (trigger.empty()) continue;
        // Empty rows use up no place: 52 filled rows and 3 empty ones give 50 kept, and
        // rows_over_limit gives 2. Replacements keep their white space, and repeated triggers are
        // all kept.
        if (kept.size() >= static_cast<size_t>(kMaxExpansions)) break;
        kept.emplace_back(std::move(trigger), r);
    }
    return kept;
}

size_t ShortkeysModel::rows_over_limit(const Pairs& rows) {
    size_t filled = 0;
    for (const auto& row : rows)
        if (!trim(row.first).empty()) ++filled;
    // The comparison guards the unsigned subtraction, which would wrap round for fewer than 50
    // rows.
    return filled > static_cast<size_t>(kMaxExpansions) ? filled - kMaxExpansions : 0;
}

bool ShortkeysModel::keep_previous_file() {
    Result<fs::path> path = cfg_path(appdata_dir_);
    std::error_code ec;
    if (path && !fs::exists(fs::symlink_status(*path, ec))) return true;  // nothing to keep
    Result<fs::path> copy = path ? keep_copy(appdata_dir_, ".bak") : path;
    if (!copy) record_failure(Failure::Kind::Copy, copy.error());
    return copy.ok();
}

ShortkeysModel::Outcome ShortkeysModel::save(const Pairs& rows) {
    // Comes before any change, so CopyFailed leaves memory, hold and file as they were. Within the
    // limit no copy is made.
    if (rows_over_limit(rows) > 0 && !keep_previous_file()) return Outcome::CopyFailed;
    ojson pairs = ojson::array();
    for (const auto& [t, r] : kept_rows(rows)) pairs.push_back(ojson::array({t, r}));
    profiles()[cur_] = std::move(pairs);
    // Must be cleared before write(), which would otherwise report success without writing.
    hold_writes_ = false;  // the user's Save replaces whatever the file held
    if (!write()) return Outcome::WriteFailed;
    // Writes the file a second time while applying, so a failure here is also reported as
    // WriteFailed.
    if (!apply_engine()) return Outcome::WriteFailed;
    return Outcome::Done;
}

}  // namespace zorv
