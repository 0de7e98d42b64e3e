/*
 * Checks that command line arguments are sorted into a help flag, a launch name, an error text and
 * leftover arguments, and that a start-up trace message cannot break into two lines. The parser is
 * run over a table in which each row holds the arguments and the four expected results. The trace
 * is switched on through an environment variable, and its output is read back from captured
 * standard error.
 */
#include "app/command_line.h"

#include <algorithm>

#include "app/startup_trace.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

namespace zorv {
namespace {

TEST(CommandLine, Options) {
    struct Case {
        std::vector<std::string> args;
        bool help;
        std::optional<std::string> launch;
        // Empty means the arguments were accepted.
        std::string error;
        // Arguments the parser does not know but passes on in their order, such as "-platform"
        // with its value.
        std::vector<std::string> rest;
    } cases[] = {
        {{}, false, std::nullopt, "", {}},
        {{"--help"}, true, std::nullopt, "", {}},
        {{"-h"}, true, std::nullopt, "", {}},
        {{"--launch", "Bank Mule"}, false, "Bank Mule", "", {}},
        {{"--launch=o'brien"}, false, "o'brien", "", {}},
        {{"--launch", "--help"}, false, "--help", "", {}},  // the value is taken as it is
        {{"-platform", "offscreen", "--launch", "x"}, false, "x", "", {"-platform", "offscreen"}},
        {{"--launch"}, false, std::nullopt, "--launch needs an account name", {}},
        {{"--launch", "a", "--launch", "b"}, false, "a", "--launch may be given once", {}},
        {{"--password", "secret"}, false, std::nullopt, "unknown option '--password'", {}},
    };
    for (const Case& c : cases) {
        CommandLineOptions o = parse_command_line(c.args);
        // The empty row has no args[0] to name it by. Several rows share the label "--launch", so
        // compare the printed values to tell which one failed.
        std::string what = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(o.help, c.help) << what;
        EXPECT_EQ(o.launch, c.launch) << what;
        EXPECT_EQ(o.error, c.error) << what;
        // What is left over is only settled for accepted input, so the {} in the error rows is not
        // compared.
        if (c.error.empty()) {
            EXPECT_EQ(o.rest, c.rest) << what;
        }
        EXPECT_EQ(o.error.find("secret"), std::string::npos);  // a value is never echoed
    }
    EXPECT_NE(command_line_help().find("--launch NAME"), std::string::npos);
    EXPECT_NE(command_line_help().find("--help"), std::string::npos);
}

// The start-up trace names the --launch argument: a line break in it must
// not start a "startup:" line of its own.
TEST(StartupTrace, ANameWithALineBreakStaysOnItsLine) {
    const test::ScopedEnv trace("ZORV_TRACE_STARTUP", "1");
    testing::internal::CaptureStderr();
    trace_startup("looking up the account 'a\nstartup: rows built at 1.0 ms'");
    const std::string out = testing::internal::GetCapturedStderr();
    // The one break is the end of the trace line itself; a raw break from the name would make it
    // 2.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("'a\\nstartup: rows built"), std::string::npos) << out;
}

}  // namespace
}  // namespace zorv
