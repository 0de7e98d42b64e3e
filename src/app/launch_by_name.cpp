#include "app/launch_by_name.h"

#include "launch/jagex_handover.h"
#include "platform/text.h"

namespace zorv {

std::optional<LaunchTarget> find_launch_target(const AccountGroups& listed, const std::string& name) {
    const std::pair<AccountMode, const std::vector<UserEntry>*> groups[] = {{AccountMode::Jagex, &listed.jagex},
                                                                           {AccountMode::RuneLite, &listed.runelite}};
    for (const auto& [mode, entries] : groups)
        for (const UserEntry& e : *entries)
            if (e.Username == name) return LaunchTarget{mode, e.Username};
    const std::string key = to_lower(name);
    for (const auto& [mode, entries] : groups)
        for (const UserEntry& e : *entries)
            if (to_lower(e.Username) == key) return LaunchTarget{mode, e.Username};
    return std::nullopt;
}

void PendingLaunch::rows_built(const Run& run) {
    built_ = true;
    if (!waiting_) return;
    std::string name = std::move(*waiting_);
    waiting_.reset();
    run(name);
}

void PendingLaunch::request(const std::string& name, const Run& run) {
    if (built_) run(name);
    else waiting_ = name;
}

void launch_by_name(LaunchContext& ctx, const AccountGroups& listed, const std::string& name) {
    std::optional<LaunchTarget> t = name.empty() ? std::nullopt : find_launch_target(listed, name);
    if (!t) {
        ctx.ui->log("[ERROR] No account named '" + name + "'.\n");
        return;
    }
    if (t->mode == AccountMode::Jagex) jagex_row_click(ctx, t->username);
    else open_runelite(ctx, t->username);
}

}  // namespace zorv
