#include "app/launch_setup.h"

#include <chrono>
#include <thread>

#include "guard/guard_loop.h"
#include "launch/jagex_handover.h"
#include "launch/provisioning.h"
#include "launch/profile_lockdown.h"
#include "platform/text.h"
#include "core/background.h"

namespace zorv {

GuardHooks guard_hooks(GuardSystem& g) {
    GuardHooks h;
    h.runelite_running_for_user = [&g](const std::string& u) { return g.census.runelite_running_for_user(u); };
    h.is_sticky_locked = [&g](const std::string& u) { return g.locks.is_sticky_locked(u); };
    h.write_sticky_lock = [&g](const std::string& u, long long pid) { g.locks.write_sticky_lock(u, pid); };
    h.arm_grace_for = [&g](const std::string& u, double s) { g.grace.arm_grace_for(u, s); };
    h.start_runelite_guard = [&g](const std::string& u) { g.guard.start_runelite_guard(u); };
    return h;
}

LaunchContext& LAUNCH_CONTEXT() {
    static LaunchContext ctx;
    return ctx;
}

void wire_launch_context(LaunchContext& ctx, std::shared_ptr<CommandRunner> runner, UiPort* ui,
                         LastCredentials* credentials) {
    ctx.runner = runner;
    ctx.ui = ui;
    ctx.credentials = credentials;
    ctx.run_bg = [](std::function<void()> job) { return run_bg(std::move(job)); };
    ctx.sleep = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); };
    ctx.hide_profile_folder = [runner](const std::string& u) { hide_profile_folder(*runner, u); };
    ctx.user_home_dir = [runner](const std::string& u) { return user_home_dir(*runner, u); };
}

std::optional<LaunchTarget> find_launch_target(const AccountGroups& listed, const std::string& name) {
    const std::pair<AccountMode, const std::vector<UserEntry>*> groups[] = {{AccountMode::Jagex, &listed.jagex},
                                                                           {AccountMode::RuneLite, &listed.runelite}};
    // Exact spelling is tried across both groups first: for "Bob", a RuneLite "Bob" beats a Jagex
    // "bob".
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
    // Emptied before run, so a request made inside run is not wiped afterwards.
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
