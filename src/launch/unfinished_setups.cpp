#include "launch/unfinished_setups.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/json_form.h"
#include "core/json_read.h"
#include "launch/runelite_launch.h"
#include "platform/file_io.h"
#include "platform/utf8_path.h"

namespace zorv {

namespace fs = std::filesystem;

UnfinishedSetups::UnfinishedSetups(std::string appdata_dir)
    : dir_(std::move(appdata_dir)), path_(path_to_utf8(path_from_utf8(dir_) / kUnfinishedSetupsFile)) {}

std::vector<std::string> UnfinishedSetups::read_locked() const {
    std::string text;
    std::vector<std::string> out;
    if (!read_file(path_from_utf8(path_), text)) return out;
    const std::optional<nlohmann::ordered_json> doc = parse_json_bounded(text);
    if (!doc || !doc->is_array()) return out;
    for (const auto& v : *doc)
        if (v.is_string() && std::find(out.begin(), out.end(), v.get<std::string>()) == out.end())
            out.push_back(v.get<std::string>());
    return out;
}

void UnfinishedSetups::write_locked(const std::vector<std::string>& names) const {
    std::error_code ec;
    fs::create_directories(path_from_utf8(dir_), ec);
    write_file_atomically(path_from_utf8(path_), write_json_form(nlohmann::ordered_json(names), 2, NonAscii::Escape));
}

void UnfinishedSetups::started(const std::string& name) {
    std::lock_guard<std::mutex> lk(mu_);
    running_.push_back(name);
    std::vector<std::string> names = read_locked();
    if (std::find(names.begin(), names.end(), name) != names.end()) return;
    names.push_back(name);
    try {
        write_locked(names);
    } catch (...) {
        // Without the record the set-up still runs; only its repeat is lost.
    }
}

void UnfinishedSetups::ended(const std::string& name, bool ok) {
    std::lock_guard<std::mutex> lk(mu_);
    if (auto it = std::find(running_.begin(), running_.end(), name); it != running_.end()) running_.erase(it);
    if (!ok || std::find(running_.begin(), running_.end(), name) != running_.end()) return;
    std::vector<std::string> names = read_locked();
    const auto old_size = names.size();
    std::erase(names, name);
    if (names.size() == old_size) return;
    try {
        write_locked(names);
    } catch (...) {
    }
}

std::vector<std::string> UnfinishedSetups::running() const {
    std::lock_guard<std::mutex> lk(mu_);
    return running_;
}

std::vector<std::string> UnfinishedSetups::recorded() const {
    std::lock_guard<std::mutex> lk(mu_);
    return read_locked();
}

void UnfinishedSetups::forget(const std::string& name) {
    ended(name, true);
}

std::optional<std::string> close_during_setup_question(const std::vector<std::string>& running) {
    if (running.empty()) return std::nullopt;
    std::string names;
    for (const std::string& n : running) {
        if (names.find("'" + n + "'") != std::string::npos) continue;
        names += (names.empty() ? "'" : ", '") + n + "'";
    }
    return "Setting up " + names + " is still running. Close anyway?";
}

bool start_recorded_setup(const SetupDeps& deps, const std::string& name, const std::string& password) {
    deps.record->started(name);
    const bool started = deps.run_bg([deps, name, password] {
        bool ok = false;
        try {
            ok = post_create_user_setup(deps.env, name, password);
        } catch (...) {
        }
        deps.record->ended(name, ok);
    });
    if (!started) deps.record->ended(name, false);
    return started;
}

namespace {

// One recorded account again: its password (checked first), then the set-up.
void resume_one(const SetupDeps& deps, const std::string& name) {
    UiPort& ui = deps.env.ui;
    ui.log("[INFO] The set-up of '" + name + "' did not finish; it runs again now.\n");
    std::optional<std::string> pwd = ui.ask_password(name);
    if (!pwd || pwd->empty()) {
        ui.log("[CANCELLED] No password entered; the set-up of '" + name + "' waits for the next start.\n");
        return;
    }
    deps.record->started(name);
    const bool started = deps.run_bg([deps, name, pw = *pwd] {
        bool ok = false;
        if (!run_password_check(deps.env.runner, name, pw)) {
            deps.env.ui.log("[ERROR] Wrong password, the set-up of '" + name + "' waits for the next start.\n");
        } else {
            try {
                ok = post_create_user_setup(deps.env, name, pw);
            } catch (...) {
            }
        }
        deps.record->ended(name, ok);
    });
    if (!started) deps.record->ended(name, false);
}

}  // namespace

void resume_unfinished_setups(const SetupDeps& deps, const std::vector<std::string>& listed) {
    // An empty list may be a failed listing: no record is judged by it.
    if (listed.empty()) return;
    for (const std::string& name : deps.record->recorded()) {
        if (std::find(listed.begin(), listed.end(), name) == listed.end()) {
            deps.record->forget(name);
            continue;
        }
        resume_one(deps, name);
    }
}

}  // namespace zorv
