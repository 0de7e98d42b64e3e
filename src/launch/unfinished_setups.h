// New accounts whose set-up has not finished. A set-up takes up to a few
// minutes on a worker that the program's end does not wait for: a close, a
// kill or a failed step leaves an account without RuneLite or its settings.
// Each set-up is recorded (core/unfinished_work.h) before it starts and the
// record goes only when every step has succeeded; the next start runs the
// recorded ones again (the password is never written anywhere, so it is
// asked for again).
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/unfinished_work.h"
#include "launch/provisioning.h"

namespace zorv {

// The question a close asks while set-ups run; nothing when none runs.
std::optional<std::string> close_during_setup_question(const std::vector<std::string>& running);

// What the tracked set-up and its repeat need.
struct SetupDeps {
    ProvisionEnv env;
    UnfinishedSetups* record = nullptr;
    std::function<bool(std::function<void()> job)> run_bg;  // false: no worker could be started
};

// Records name, then runs post_create_user_setup on a worker; the record goes
// when every step succeeded. False when no worker could be started (the
// record stays, for the next start).
bool start_recorded_setup(const SetupDeps& deps, const std::string& name, const std::string& password);

// On start, once the list has loaded (UI thread): every recorded account that
// is listed is set up again after a log line and its password; a record of an
// account that is not listed any more is dropped (an empty list changes
// nothing: the listing may have failed). A cancelled password, a wrong one or
// a failed step keeps the record for the next start.
void resume_unfinished_setups(const SetupDeps& deps, const std::vector<std::string>& listed);

}  // namespace zorv
