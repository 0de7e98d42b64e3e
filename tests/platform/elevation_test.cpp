// The sandbox's answer to "does this process hold administrator rights", and
// the argument text of a restart through the elevation prompt.
#include "platform/elevation.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"
#include "support/windows_args.h"

namespace zorv {
namespace {

TEST(SandboxElevation, OnlyZeroStandsForAStartWithoutTheRights) {
    struct Case {
        const char* value;
        bool elevated;
    };
    for (const Case& c : {Case{nullptr, true}, Case{"1", true}, Case{"", true}, Case{"0", false}, Case{"00", true}}) {
        test::ScopedEnv env("ZORV_SANDBOX_ELEVATED", c.value);
        EXPECT_EQ(process_is_elevated(), c.elevated) << (c.value ? c.value : "(unset)");
    }
}

// The new process must read back exactly the arguments this one was given.
TEST(RestartParameters, EveryArgumentReadsBackUnchanged) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--launch", "Plain"},
        {"--launch", "Renée O'Brien عربي"},
        {"--launch", "two  blanks", ""},
        {"--launch", "say \"hi\"", "C:\\folder with blank\\"},
        {"tab\there", "back\\\\slashes\\", "\\\"", "%PATH%", "a&b|c^d"},
    };
    for (const auto& args : cases) {
        const std::string text = restart_parameters(args);
        EXPECT_EQ(test::parse_windows_args(text), args) << text;
    }
}

}  // namespace
}  // namespace zorv
