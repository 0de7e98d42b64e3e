// Without PowerShell the sandbox recognises the scripts by their shapes; a
// script that takes a list is recognised with any number of values in it.
#include <cstdlib>
#include <regex>

#include "launch/runelite_launch.h"
#include "winsim_fixture.h"

namespace {

class WinsimListRecognition : public winsim_test::WinsimRecognitionTest {
protected:
    void TearDown() override { winsim({"reset"}); }  // ends the stand-ins
    winsim_test::Windowless windowless_;
};

TEST_F(WinsimListRecognition, RuneLiteLaunchTakesAnyNumberOfCandidateFolders) {
    // skiller01's RuneLite is seeded in its profile folder: the last candidate.
    const std::string installed = "C:\\Users\\skiller01\\AppData\\Local\\RuneLite\\RuneLite.exe";
    for (size_t count : {1u, 2u, 5u, 9u}) {
        SCOPED_TRACE(count);
        std::vector<std::string> candidates;
        for (size_t i = 1; i < count; ++i) candidates.push_back("C:\\Nowhere" + std::to_string(i) + "\\RuneLite.exe");
        candidates.push_back(installed);
        zorv::CommandResult r = run(zorv::runelite_launch_command("skiller01", "demo123", candidates));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(std::regex_match(r.out, std::regex("PID:[0-9]+\r\n"))) << r.out << r.err;
    }
    zorv::CommandResult r = run(zorv::runelite_launch_command("skiller01", "demo123", {"C:\\Nowhere\\RuneLite.exe"}));
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "NOTFOUND\r\n");
    r = run(zorv::runelite_launch_command("skiller01", "demo123", {}));
    EXPECT_EQ(r.exit_code, 2) << "no candidate at all: " << r.err;
}

}  // namespace
