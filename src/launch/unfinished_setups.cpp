#include "launch/unfinished_setups.h"

#include <algorithm>

#include "launch/runelite_launch.h"

namespace zorv {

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
