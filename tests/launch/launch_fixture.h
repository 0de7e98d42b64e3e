// Shared pieces of the launch-flow tests: a UI whose password dialog answers
// from a list and keeps the last accepted password as the real one does, a
// runner that also records shell requests, and a context wired to recorders.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "launch/runelite_launch.h"
#include "platform/base64.h"
#include "platform/win_paths.h"
#include "support/fake_runner.h"
#include "support/fake_ui.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace zorv::test {

// RuneLite installed for user on the sandbox's drive, where the launch and
// the set-up look for it (the installer is then not needed).
inline void place_runelite_client(const std::string& user) {
    write_text(host_path("C:\\Users\\" + user + "\\AppData\\Local\\RuneLite\\RuneLite.exe"), "x");
}

class LaunchUi : public FakeUi {
public:
    explicit LaunchUi(LastCredentials& creds) : creds_(creds) {}
    std::optional<std::string> ask_password(const std::string& user) override {
        ++dialogs;
        std::optional<std::string> a;
        if (!answers.empty()) {
            a = answers.front();
            answers.pop_front();
        }
        if (a && !a->empty()) creds_.set(user, *a);
        return a;
    }
    void post_after(int delay_ms, std::function<void()> fn) override {
        delays.push_back(delay_ms);
        post(std::move(fn));
    }
    std::deque<std::optional<std::string>> answers;
    int dialogs = 0;
    std::vector<int> delays;

private:
    LastCredentials& creds_;
};

struct ShellRequest {
    std::string verb, file, params;
    int show;
};

class LaunchRunner : public FakeRunner {
public:
    using FakeRunner::FakeRunner;
    bool shell_execute(const std::string& verb, const std::string& file, const std::string& params, int show) override {
        shell.push_back({verb, file, params, show});
        return true;
    }
    std::vector<ShellRequest> shell;
};

// The secret a command sends on standard input, decoded.
inline std::string stdin_secret(const Command& c) {
    if (!c.stdin_data) return "(none)";
    std::string line = *c.stdin_data;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return base64_decode(line).value_or("(not base64)");
}

struct Flow {
    LastCredentials creds;
    LaunchUi ui{creds};
    std::shared_ptr<LaunchRunner> runner;
    LaunchContext ctx;
    std::vector<std::string> calls;  // guard hooks, folder lock-down and waits, in order
    bool running = false, sticky = false;

    explicit Flow(FakeRunner::Responder respond) : runner(std::make_shared<LaunchRunner>(std::move(respond))) {
        ctx.runner = runner;
        ctx.ui = &ui;
        ctx.credentials = &creds;
        ctx.run_bg = [](std::function<void()> job) {
            job();  // in place: the UI queue keeps the order deterministic
            return true;
        };
        ctx.guard.runelite_running_for_user = [this](const std::string& u) {
            calls.push_back("census:" + u);
            return running;
        };
        ctx.guard.is_sticky_locked = [this](const std::string& u) {
            calls.push_back("sticky?:" + u);
            return sticky;
        };
        ctx.guard.write_sticky_lock = [this](const std::string& u, long long pid) {
            calls.push_back("lock:" + u + "=" + std::to_string(pid));
        };
        ctx.guard.arm_grace_for = [this](const std::string& u, double s) {
            calls.push_back("grace:" + u + "=" + std::to_string(static_cast<int>(s)));
        };
        ctx.guard.start_runelite_guard = [this](const std::string& u) { calls.push_back("guard:" + u); };
        ctx.hide_profile_folder = [this](const std::string& u) { calls.push_back("hide:" + u); };
        ctx.sleep = [this](double s) { calls.push_back("sleep:" + std::to_string(s).substr(0, 3)); };
    }
};

}  // namespace zorv::test
