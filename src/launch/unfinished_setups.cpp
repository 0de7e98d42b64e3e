/*
 * Keeps a JSON list of the accounts whose set-up is under way and repeats those set-ups at the
 * next start. started() enters a name in running_ and in the file before the worker job begins;
 * the job reports back through ended(), which takes out the running entry and, after a success,
 * the file entry. One mutex guards both, and the file is read afresh for each change. On a repeat,
 * names missing from the listing are dropped and each of the others needs its password again
 * before its job starts.
 */
#include "launch/unfinished_setups.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/json_form.h"
#include "core/json_read.h"
#include "launch/runelite_launch.h"
#include "platform/file_io.h"
#include "platform/text.h"
#include "platform/utf8_path.h"

namespace zorv {

namespace fs = std::filesystem;

UnfinishedSetups::UnfinishedSetups(std::string appdata_dir)
    : dir_(std::move(appdata_dir)), path_(path_to_utf8(path_from_utf8(dir_) / kUnfinishedSetupsFile)) {}

namespace {

// The names a record's text holds, each once; false when the text is not
// empty and not a list of names (some may still have been read).
bool read_names(const std::string& text, std::vector<std::string>& out) {
    // A blank file counts as a sound, empty list, so it is replaced without a ".damaged" copy.
    if (trim(text).empty()) return true;
    const std::optional<nlohmann::ordered_json> doc = parse_json_bounded(text);
    if (!doc || !doc->is_array()) return false;
    bool sound = true;
    for (const auto& v : *doc) {
        // An odd element spoils the verdict but not the reading: ["a", 5, "a", "b"] gives a and b,
        // and false.
        if (!v.is_string()) sound = false;
        else if (std::find(out.begin(), out.end(), v.get<std::string>()) == out.end())
            out.push_back(v.get<std::string>());
    }
    return sound;
}

}  // namespace

std::vector<std::string> UnfinishedSetups::read_locked(bool* damaged) const {
    std::string text;
    std::vector<std::string> out;
    bool sound = false;
    if (read_file(path_from_utf8(path_), text)) {
        sound = read_names(text, out);
    } else {
        // No file yet is sound. The link itself is examined, so a link whose target is gone counts
        // as present, and so as damaged.
        std::error_code ec;
        sound = !fs::exists(fs::symlink_status(path_from_utf8(path_), ec));  // none yet
    }
    if (damaged) *damaged = !sound;
    return out;
}

void UnfinishedSetups::write_locked(const std::vector<std::string>& names, bool damaged) const {
    std::error_code ec;
    fs::create_directories(path_from_utf8(dir_), ec);
    // A damaged record is kept beside the new one, so that the names it held
    // can still be read by hand; without that copy it is not replaced.
    if (damaged) keep_numbered_copy(path_from_utf8(path_), ".damaged");
    write_file_atomically(path_from_utf8(path_), write_json_form(nlohmann::ordered_json(names), 2, NonAscii::Escape));
}

void UnfinishedSetups::started(const std::string& name) {
    // Held across both the read and the write, so that two set-ups starting together cannot
    // overwrite each other's names.
    std::lock_guard<std::mutex> lk(mu_);
    // One entry per call, repeats included, because ended() takes out one entry per call.
    running_.push_back(name);
    bool damaged = false;
    std::vector<std::string> names = read_locked(&damaged);
    const bool listed = std::find(names.begin(), names.end(), name) != names.end();
    // A damaged file is rewritten even when it already shows the name, which turns it back into a
    // proper list.
    if (listed && !damaged) return;
    if (!listed) names.push_back(name);
    try {
        write_locked(names, damaged);
    } catch (...) {
        // Without the record the set-up still runs; only its repeat is lost.
    }
}

void UnfinishedSetups::ended(const std::string& name, bool ok) {
    std::lock_guard<std::mutex> lk(mu_);
    // Only one entry goes. With the same name started twice, the first ended() finds the other
    // entry still here and leaves the record alone.
    if (auto it = std::find(running_.begin(), running_.end(), name); it != running_.end()) running_.erase(it);
    if (!ok || std::find(running_.begin(), running_.end(), name) != running_.end()) return;
    bool damaged = false;
    std::vector<std::string> names = read_locked(&damaged);
    const auto old_size = names.size();
    std::erase(names, name);
    // The name was not recorded, so the file stays untouched, even a damaged one.
    if (names.size() == old_size) return;
    // A failed write leaves the name in the file, which costs one more repeat at the next start.
    try {
        write_locked(names, damaged);
    } catch (...) {
    }
}

std::vector<std::string> UnfinishedSetups::running() const {
    std::lock_guard<std::mutex> lk(mu_);
    return running_;
}

std::vector<std::string> UnfinishedSetups::recorded() const {
    std::lock_guard<std::mutex> lk(mu_);
    return read_locked(nullptr);
}

void UnfinishedSetups::forget(const std::string& name) {
    ended(name, true);
}

std::optional<std::string> close_during_setup_question(const std::vector<std::string>& running) {
    if (running.empty()) return std::nullopt;
    std::string names;
    for (const std::string& n : running) {
        // The quotes are part of the search, so 'Al' is not mistaken for a piece of 'Alan'.
        // Running a, b, a reads as 'a', 'b'.
        if (names.find("'" + n + "'") != std::string::npos) continue;
        names += (names.empty() ? "'" : ", '") + n + "'";
    }
    return "Setting up " + names + " is still running. Close anyway?";
}

bool start_recorded_setup(const SetupDeps& deps, const std::string& name, const std::string& password) {
    // Comes before the worker starts; otherwise a quick job could call ended() first and leave a
    // running entry behind.
    deps.record->started(name);
    // The job outlives this call, so it holds copies of the name and password; the object behind
    // deps.record must outlive the job.
    const bool started = deps.run_bg([deps, name, password] {
        bool ok = false;
        // An exception leaves ok false, so ended() is still reached and the record stays.
        try {
            ok = post_create_user_setup(deps.env, name, password);
        } catch (...) {
        }
        deps.record->ended(name, ok);
    });
    // No job will call ended(), so the running entry is cleared here, or the question at close
    // would go on naming this account. Passing false keeps the record.
    if (!started) deps.record->ended(name, false);
    return started;
}

namespace {

// One recorded account again: its password (checked first), then the set-up.
void resume_one(const SetupDeps& deps, const std::string& name) {
    UiPort& ui = deps.env.ui;
    ui.log("[INFO] The set-up of '" + name + "' did not finish; it runs again now.\n");
    std::optional<std::string> pwd = ui.ask_password(name);
    // Returns before started(), so nothing is marked as running and the record stays as it was.
    if (!pwd || pwd->empty()) {
        ui.log("[CANCELLED] No password entered; the set-up of '" + name + "' waits for the next start.\n");
        return;
    }
    deps.record->started(name);
    const bool started = deps.run_bg([deps, name, pw = *pwd] {
        bool ok = false;
        // The check has no time limit, so it belongs in the job and not on the UI thread.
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
    // recorded() returns a copy, so the calls in the loop may rewrite the file while the names are
    // walked.
    for (const std::string& name : deps.record->recorded()) {
        if (std::find(listed.begin(), listed.end(), name) == listed.end()) {
            deps.record->forget(name);
            continue;
        }
        resume_one(deps, name);
    }
}

}  // namespace zorv
