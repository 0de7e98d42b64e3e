// Launches asked for by name: the command line's --launch NAME and those a
// later start hands over.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "accounts/account_list.h"
#include "launch/runelite_launch.h"

namespace zorv {

struct LaunchTarget {
    AccountMode mode;
    std::string username;  // as the list has it
};
// The listed account called name: the same spelling first, else the same
// name in another letter case (Windows compares user names so).
// Administrators are never listed, so they are never found.
std::optional<LaunchTarget> find_launch_target(const AccountGroups& listed, const std::string& name);

// Launch requests by name (the command line's, and those a later start of the
// program hands over), served once the first listing has built the rows. UI
// thread only.
class PendingLaunch {
public:
    using Run = std::function<void(const std::string& name)>;
    // The rows are there: a waiting request runs now.
    void rows_built(const Run& run);
    // Runs at once when the rows are there; else waits (a later request
    // replaces a waiting one).
    void request(const std::string& name, const Run& run);

private:
    bool built_ = false;
    std::optional<std::string> waiting_;
};

// Starts what a click on name's row starts, or logs
// "[ERROR] No account named '{name}'." when there is no such row. UI thread.
void launch_by_name(LaunchContext& ctx, const AccountGroups& listed, const std::string& name);

}  // namespace zorv
