// What every end-to-end fixture starts from: a sandbox of the test's own
// (its machine and drive C: in a temporary folder), the Windows tools of the
// system runner handed to this build's winsim, and winsim itself at hand.
// The environment is as it was again when the test ends.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/command_runner.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace zorv::test {

class E2ESandbox {
public:
    enum class Session {
        AsIs,
        // The sandbox's administrator "tester" (USER, USERNAME), with no
        // display: the stand-in clients run without a window.
        TesterWithoutDisplay,
    };

    explicit E2ESandbox(Session session = Session::AsIs) {
        if (session != Session::TesterWithoutDisplay) return;
        for (const char* name : {"USER", "USERNAME"}) session_.push_back(std::make_unique<ScopedEnv>(name, "tester"));
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
            session_.push_back(std::make_unique<ScopedEnv>(name, nullptr));
    }

    // winsim itself, run directly (not through the system runner).
    static CommandResult winsim(const std::vector<std::string>& args) {
        Command c;
        c.program = ZORV_BIN_DIR "/winsim";
        c.args = args;
        c.timeout_s = 60;
        return make_posix_runner()->run(c);
    }
    // The sandbox administrator's roaming folder (what %APPDATA% names), as
    // winsim says it; empty when it cannot.
    static std::string roaming_appdata() {
        const CommandResult r = winsim({"appdata"});
        if (!r.ok()) return {};
        return r.out.substr(0, r.out.find_last_not_of("\r\n") + 1);
    }

    TempDir sandbox;

private:
    ScopedEnv sandbox_env_{"ZORV_SANDBOX", (sandbox.path() / "sb").string()};
    ScopedEnv winsim_env_{"ZORV_WINSIM", ZORV_BIN_DIR "/winsim"};
    std::vector<std::unique_ptr<ScopedEnv>> session_;
};

}  // namespace zorv::test
