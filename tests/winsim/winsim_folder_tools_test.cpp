// attrib and icacls in the sandbox, driven by the commands the program's
// profile lock-down builds.
#include <gtest/gtest.h>

#include "launch/profile_lockdown.h"
#include "winsim/winsim_fixture.h"

namespace winsim_test {
namespace {

using nlohmann::ordered_json;

// Runs the program's lock-down commands and hand-written attrib and icacls lines against a test's
// own sandbox, then judges them by the "folders" object in winsim's state rather than by what the
// tools print. The helpers here read that object afresh on each call, so a test sees the machine
// as the last command left it. Its keys are lower-case paths, though the commands spell C:\Users
// with capitals.
class FolderToolsTest : public WinsimTest {
protected:
    ordered_json folder(const std::string& key) {
        ordered_json s = state();
        // A folder without an entry gives a null value, which the is_object() check in the
        // lock-down test reports as a plain failure.
        return s["folders"].contains(key) ? s["folders"][key] : ordered_json();
    }
    // Joins each entry as name:rights in stored order, so a comparison with a list checks the
    // order of the grants too.
    std::vector<std::string> explicit_names(const ordered_json& f) {
        std::vector<std::string> out;
        for (const auto& e : f["explicit"]) out.push_back(e["name"].get<std::string>() + ":" + e["rights"].get<std::string>());
        return out;
    }
};

TEST_F(FolderToolsTest, LockDownLeavesTheUserTheAdministratorAndSystemOnly) {
    for (const zorv::Command& c : zorv::profile_lockdown_commands("skiller01", kTestAdmin)) {
        auto r = run(c);
        EXPECT_EQ(r.exit_code, 0) << c.program << " " << r.out << r.err;
    }
    ordered_json f = folder("c:\\users\\skiller01");
    ASSERT_TRUE(f.is_object());
    EXPECT_EQ(f["attributes"], ordered_json::array({"H", "S"}));
    EXPECT_EQ(f["inheritance"], false);
    // Turning inheritance off is not enough: an inherited entry left behind would still give
    // another account access.
    EXPECT_TRUE(f["inherited"].empty());
    EXPECT_EQ(explicit_names(f), (std::vector<std::string>{"ZORV-PC\\skiller01:(OI)(CI)F", "ZORV-PC\\tester:(OI)(CI)F",
                                                           "NT AUTHORITY\\SYSTEM:(OI)(CI)F"}));
    // Running it again changes nothing.
    for (const zorv::Command& c : zorv::profile_lockdown_commands("skiller01", kTestAdmin)) run(c);
    EXPECT_EQ(folder("c:\\users\\skiller01"), f);
}

TEST_F(FolderToolsTest, UnknownAccountFailsAndChangesNothing) {
    // The valid grant stands before the unknown account, so a tool applying grants one by one
    // would leave a trace.
    auto r = winsim({"icacls", "C:\\Users\\skiller01", "/grant:r", "skiller01:(OI)(CI)F", "ghost:(OI)(CI)F"});
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find("ghost: No mapping between account names and security IDs"), std::string::npos);
    EXPECT_TRUE(state()["folders"].empty());  // not even skiller01's grant went in
}

TEST_F(FolderToolsTest, MissingFolderFails) {
    EXPECT_NE(winsim({"attrib", "+h", "C:\\Users\\ghost"}).exit_code, 0);
    EXPECT_NE(winsim({"icacls", "C:\\Users\\ghost", "/inheritance:r"}).exit_code, 0);
    EXPECT_TRUE(state()["folders"].empty());
}

TEST_F(FolderToolsTest, AttribAddsAndRemovesAttributes) {
    EXPECT_EQ(winsim({"attrib", "+h", "+s", "C:\\Users\\Bank Mule"}).exit_code, 0);
    EXPECT_EQ(winsim({"attrib", "-s", "C:\\Users\\Bank Mule"}).exit_code, 0);
    EXPECT_EQ(folder("c:\\users\\bank mule")["attributes"], ordered_json::array({"H"}));
    EXPECT_NE(winsim({"attrib"}).exit_code, 0);
}

}  // namespace
}  // namespace winsim_test
