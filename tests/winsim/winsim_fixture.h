// A test's own sandbox, and winsim run as a child through the program's own
// POSIX runner, as the system runner hands the Windows tools to it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/command_runner.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "winsim/real_powershell.h"

namespace winsim_test {

inline std::string winsim_path() { return ZORV_BIN_DIR "/winsim"; }

// The host user name the tests' sandboxes are seeded with, so that the
// administrator's name is known.
inline constexpr const char* kTestAdmin = "tester";

// An environment variable for the test's life (the children inherit it).
using zorv::test::ScopedEnv;

// Whether winsim runs the scripts in real PowerShell, as winsim decides it.
inline bool real_powershell() { return winsim::real_powershell_path().has_value(); }

// Text that Windows PowerShell writes with CRLF line ends, as the PowerShell
// that answers here writes it: PowerShell on Linux ends its lines with LF.
inline std::string ps_lines(std::string text) {
    if (!real_powershell()) return text;
    for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
    return text;
}

class WinsimTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir().empty()) << "no temporary folder";
        ASSERT_EQ(::access(winsim_path().c_str(), X_OK), 0) << winsim_path() << " is missing: build the winsim target";
    }

    const std::string& dir() const { return dir_; }
    std::string machine_file() const { return dir() + "/machine.json"; }

    zorv::CommandResult winsim(const std::vector<std::string>& args, std::optional<std::string> stdin_data = {}) {
        zorv::Command c;
        c.program = winsim_path();
        c.args = args;
        c.stdin_data = std::move(stdin_data);
        c.timeout_s = 60;
        return runner_->run(c);
    }
    // Runs a Command the program built through the system runner, which
    // hands a Windows tool (named by its full system path) to this winsim.
    // The output is captured even when the program discards it, so that
    // tests can read the tool's answer.
    zorv::CommandResult run(const zorv::Command& c) {
        zorv::Command observed = c;
        observed.capture = true;
        if (!observed.timeout_s) observed.timeout_s = 60;
        return system_runner_->run(observed);
    }

    nlohmann::ordered_json state() {
        zorv::CommandResult r = winsim({"state"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return nlohmann::ordered_json::parse(r.out);
    }
    // Seeds the machine, lets edit change its state file, writes it back.
    void edit_state(const std::function<void(nlohmann::ordered_json&)>& edit) {
        nlohmann::ordered_json j = state();
        edit(j);
        std::ofstream(machine_file(), std::ios::binary | std::ios::trunc) << j.dump(2);
    }

    std::unique_ptr<zorv::CommandRunner> runner_ = zorv::make_posix_runner();

private:
    zorv::test::TempDir tmp_;
    const std::string dir_ = tmp_.str();
    ScopedEnv sandbox_env_{"ZORV_SANDBOX", dir_};
    ScopedEnv user_env_{"USER", kTestAdmin};
    ScopedEnv winsim_env_{"ZORV_WINSIM", winsim_path()};
    std::unique_ptr<zorv::CommandRunner> system_runner_ = zorv::make_system_runner();
};

// Stand-in clients without a window, for the test's life.
struct Windowless {
    ScopedEnv no_display{"DISPLAY", nullptr};
    ScopedEnv no_wayland{"WAYLAND_DISPLAY", nullptr};
};

// Tests of the recognition of script shapes: they run as on a machine
// without PowerShell.
class WinsimRecognitionTest : public WinsimTest {
private:
    ScopedEnv no_powershell_{"ZORV_PWSH", ""};
};

}  // namespace winsim_test
