// A test's own sandbox and the calls into winsim it makes.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "platform/command_runner.h"
#include "winsim_child.h"

namespace winsim_test {

class WinsimTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(sandbox_.dir().empty()) << "no temporary folder";
        ASSERT_EQ(::access(winsim_path().c_str(), X_OK), 0) << winsim_path() << " is missing: build the winsim target";
    }

    const std::string& dir() const { return sandbox_.dir(); }
    std::string machine_file() const { return dir() + "/machine.json"; }

    ChildResult winsim(const std::vector<std::string>& args, const std::string& stdin_data = {}) {
        return run_winsim(dir(), args, stdin_data);
    }
    // Runs a Command the program built, as the system runner hands it over.
    ChildResult run(const zorv::Command& c) {
        std::vector<std::string> args{c.program};
        args.insert(args.end(), c.args.begin(), c.args.end());
        return winsim(args, c.stdin_data.value_or(""));
    }

    nlohmann::ordered_json state() {
        ChildResult r = winsim({"state"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return nlohmann::ordered_json::parse(r.out);
    }
    // Seeds the machine, lets edit change its state file, writes it back.
    void edit_state(const std::function<void(nlohmann::ordered_json&)>& edit) {
        nlohmann::ordered_json j = state();
        edit(j);
        std::ofstream(machine_file(), std::ios::binary | std::ios::trunc) << j.dump(2);
    }

private:
    TempSandbox sandbox_;
};

}  // namespace winsim_test
