// The settings profile of a new account, the warm-up and the profile-folder
// lookup, with a scripted runner and a sandbox drive of the test's own.
#include "launch/provisioning.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/win_paths.h"
#include "core/system_tools.h"
#include "core/ps_command.h"
#include "support/scoped_env.h"
#include "support/fake_runner.h"
#include "support/fake_ui.h"
#include "support/temp_dir.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;
using test::FakeRunner;
using test::read_text;
using test::write_text;

// A fixed clock in milliseconds. A new default profile takes it as its id, so file names and
// documents can be compared exactly.
constexpr std::int64_t kNow = 1734567890123;
// Compared byte for byte, so spacing and key order count. The $rsprofile entry is inactive with id
// -1, and the default entry is active with kNow as its id.
const std::string kNewDoc =
    "{\"profiles\": [{\"id\": -1, \"name\": \"$rsprofile\", \"sync\": false, \"active\": false, \"rev\": -1, "
    "\"defaultForRsProfiles\": []}, {\"id\": 1734567890123, \"name\": \"default\", \"sync\": false, \"active\": true, "
    "\"rev\": -1, \"defaultForRsProfiles\": []}]}";

// GoogleTest builds a new fixture object for each test, so each one starts with its own package
// folder, sandbox drive, runner and UI.
class Provisioning : public ::testing::Test {
protected:
    void SetUp() override {
        package = tmp.path() / "pkg";
        write_text(package / "default.properties", kProps);
        dirs.exe_dir = package.string();
        // Dated 72 hours back so that a copy which does not keep the file time stands out; with a
        // fresh date the two times could look alike.
        fs::last_write_time(package / "default.properties", fs::file_time_type::clock::now() - std::chrono::hours(72));
    }
    ProvisionEnv env() {
        ProvisionEnv e{runner, ui, dirs, AUTO_HIDE_PROFILE_FOLDER, {}, {}};
        e.now_ms = [] { return kNow; };
        // Only records the name, so a test can see whether and for whom the folder would be
        // hidden.
        e.hide_profile_folder = [this](const std::string& u) { hidden.push_back(u); };
        return e;
    }
    fs::path profiles2(const std::string& user) {
        return host_path("C:\\Users\\" + user + "\\.runelite\\profiles2");
    }

    const std::string kProps = "#RuneLite\nrunelite.gpuplugin=true\n";
    // Has to be declared before sandbox, whose initializer builds its path from tmp.
    test::TempDir tmp;
    test::ScopedEnv sandbox{"ZORV_SANDBOX", (tmp.path() / "sb").string()};  // its drive C: in tmp
    fs::path package;
    PackageDirs dirs;
    FakeRunner runner{[](const Command&) { return FakeRunner::ok(""); }};
    test::FakeUi ui;
    std::vector<std::string> hidden;
};

// before tells a missing file (nullopt) from an empty one (""): only the second leaves something
// to back up when the index is replaced.
struct IndexCase {
    const char* what;
    std::optional<std::string> before;  // profiles.json before; nullopt: none
    std::optional<std::string> pid;     // the second copy's id; nullopt: the error line
    bool rewritten;                     // profiles.json replaced by the two-entry document
};

TEST_F(Provisioning, ProfilesIndexCases) {
    // An active entry other than $rsprofile wins, then one named default, as with id 77. If
    // neither gives an id, the index is replaced. Blank content such as "", false or [] is
    // replaced too, while a broken one is reported and left alone. Number ids become whole digits:
    // 42.9 gives 42, and 1e30 gives the full digits of the nearest double. Id 0 counts as no id,
    // so the default's 9 is used.
    const IndexCase cases[] = {
        {"no file", std::nullopt, "1734567890123", true},
        {"active Main 123", R"({"profiles":[{"id":-1,"name":"$rsprofile","active":false},{"id":123,"name":"Main","active":true}]})", "123", false},
        {"only $rsprofile active, default 77", R"({"profiles":[{"id":-1,"name":"$rsprofile","active":true},{"id":77,"name":"default","active":false}]})", "77", false},
        {"none active, none default", R"({"profiles":[{"id":5,"name":"Main","active":false},{"id":6,"name":"PvM"}]})", "1734567890123", true},
        {"empty file", "", "1734567890123", true},
        {"false", "false", "1734567890123", true},
        {"empty list", "[]", "1734567890123", true},
        {"a list", "[1]", std::nullopt, false},
        {"profiles as an object", R"({"profiles":{"a":1}})", std::nullopt, false},
        {"not JSON", "{\"profiles\": [", std::nullopt, false},
        {"id a string of digits", R"({"profiles":[{"id":"123","name":"Main","active":true}]})", "123", false},
        {"id a string of letters", R"({"profiles":[{"id":"abc","name":"Main","active":true}]})", std::nullopt, false},
        {"id 1e30", R"({"profiles":[{"id":1e30,"name":"Main","active":true}]})", "1000000000000000019884624838656", false},
        {"id with a fraction", R"({"profiles":[{"id":42.9,"name":"Main","active":true}]})", "42", false},
        {"active id 0 falls back to default", R"({"profiles":[{"id":0,"name":"Main","active":true},{"id":9,"name":"default"}]})", "9", false},
        {"active entry without id, no default", R"({"profiles":[{"name":"Main","active":true}]})", "1734567890123", true},
        {"active is the text true", R"({"profiles":[{"id":3,"name":"Main","active":"true"}]})", "1734567890123", true},
        {"an entry that is not an object", R"({"profiles":[7]})", std::nullopt, false},
    };
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(c.what);
        // &c - cases is the index of the case, so the users are u0, u1 and so on, and no case sees
        // the files of another.
        const std::string user = "u" + std::to_string(&c - cases);
        const fs::path dir = profiles2(user);
        if (c.before) write_text(dir / "profiles.json", *c.before);
        ui.lines.clear();

        bool ok = install_default_profile_for_user(env(), user);

        // Checked outside the branches below: the plain copy is in place even when the index turns
        // out to be unusable and the call returns false.
        EXPECT_EQ(read_text(dir / "default.properties"), kProps);
        EXPECT_EQ(fs::last_write_time(dir / "default.properties"), fs::last_write_time(package / "default.properties"));
        if (c.pid) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(ui.lines, std::vector<std::string>{"[OK] Plugins OK for " + user + "\n"});
            // The second copy carries the chosen id in its name, for example
            // default-123.properties for the active profile 123.
            EXPECT_EQ(read_text(dir / ("default-" + *c.pid + ".properties")), kProps);
        } else {
            EXPECT_FALSE(ok);
            ASSERT_EQ(ui.lines.size(), 1u);
            // rfind with position 0 tests for a prefix; the reason after it is left open because
            // it differs from case to case.
            EXPECT_EQ(ui.lines[0].rfind("[ERROR] Apply default profile failed: ", 0), 0u) << ui.lines[0];
            EXPECT_EQ(ui.lines[0].back(), '\n');
        }
        if (c.rewritten) {
            EXPECT_EQ(read_text(dir / "profiles.json"), kNewDoc);
            // The backup holds the old bytes as they were, even when that was an empty file.
            if (c.before) EXPECT_EQ(read_text(dir / "profiles.json.bak"), *c.before);
            else EXPECT_FALSE(fs::exists(dir / "profiles.json.bak"));
        } else {
            // An index that is not replaced keeps its exact bytes, also in the cases that end in
            // an error.
            EXPECT_EQ(read_text(dir / "profiles.json"), c.before.value_or(""));
            EXPECT_FALSE(fs::exists(dir / "profiles.json.bak"));
        }
        size_t copies = 0;
        for (const auto& e : fs::directory_iterator(dir)) {
            std::string n = e.path().filename().string();
            // default.properties is not counted, since a dot and not a hyphen follows "default".
            // That leaves one copy with an id, or none after an error.
            copies += n.rfind("default-", 0) == 0;
            // Temporary files used while writing must be gone by the time the call returns, after
            // a failure as well.
            EXPECT_EQ(n.find(".tmp-"), std::string::npos) << n;
        }
        EXPECT_EQ(copies, c.pid ? 1u : 0u);
    }
}

TEST_F(Provisioning, RunningItAgainLeavesAValidIndexAlone) {
    ASSERT_TRUE(install_default_profile_for_user(env(), "Zed"));
    ProvisionEnv later = env();
    // A rewrite would now put 1734567895123 in the document, so finding kNewDoc again proves that
    // the second run did not touch it.
    later.now_ms = [] { return kNow + 5000; };
    ASSERT_TRUE(install_default_profile_for_user(later, "Zed"));
    EXPECT_EQ(read_text(profiles2("Zed") / "profiles.json"), kNewDoc);
    EXPECT_FALSE(fs::exists(profiles2("Zed") / "profiles.json.bak"));
}

// Each replaced index is kept as a copy of its own: a later replacement (the
// set-up run again after the index lost its active entry) never overwrites
// the copy that holds the user's first profiles.
TEST_F(Provisioning, EachReplacedIndexIsKeptAsANumberedCopy) {
    const fs::path dir = profiles2("Zed");
    // Neither document has an active entry or one named default, so each set-up run replaces the
    // index it finds.
    const std::string first = R"({"profiles":[{"id":5,"name":"Main","active":false}]})";
    const std::string second = R"({"profiles":[{"id":6,"name":"PvM","active":false}]})";
    write_text(dir / "profiles.json", first);
    ASSERT_TRUE(install_default_profile_for_user(env(), "Zed"));
    write_text(dir / "profiles.json", second);
    ASSERT_TRUE(install_default_profile_for_user(env(), "Zed"));
    EXPECT_EQ(read_text(dir / "profiles.json"), kNewDoc);
    EXPECT_EQ(read_text(dir / "profiles.json.bak"), first);
    // The first backup already has the plain .bak name, so the next one is numbered from 2.
    EXPECT_EQ(read_text(dir / "profiles.json.bak.2"), second);
}

TEST_F(Provisioning, MissingPackagedFileWritesNothing) {
    fs::remove(package / "default.properties");
    EXPECT_FALSE(install_default_profile_for_user(env(), "Zed"));
    EXPECT_EQ(ui.lines, std::vector<std::string>{"[WARN] default.properties not found in package.\n"});
    // Not even the folder is made, so the source has to be looked up before anything is created
    // for the user.
    EXPECT_FALSE(fs::exists(profiles2("Zed")));
}

TEST_F(Provisioning, PackagedFileIsLookedUpBesideTheExecutableOnly) {
    PackageDirs d;
    // Only the APPDATA folder is set here, and it does hold the file, so an empty result shows
    // that this folder is not searched.
    d.appdata_dir = package.string();
    EXPECT_EQ(default_properties_source_path(d), "");  // never APPDATA
    fs::create_directories(tmp.path() / "exe" / "default.properties");  // a folder does not count
    d.exe_dir = (tmp.path() / "exe").string();
    EXPECT_EQ(default_properties_source_path(d), "");
    d.exe_dir = package.string();
    EXPECT_EQ(default_properties_source_path(d), (package / "default.properties").string());
}

TEST_F(Provisioning, WarmUpRunsAsTheUserWithThePasswordOnStdinThenHides) {
    const std::string name = "Zed O'Hara";
    // A space, a quote, a dollar sign, a backtick and a two-byte UTF-8 character: text that would
    // be altered if it were pasted into a script unquoted.
    const std::string password = "p w'$`x\xD8\xB3";
    warm_profile_then_hide(env(), name, password);
    ASSERT_EQ(runner.commands.size(), 1u);
    const Command& c = runner.commands[0];
    EXPECT_EQ(c.program, system_tool_path("powershell.exe"));
    // Leaves out the last argument, the script itself, which is examined separately through
    // script_of.
    EXPECT_EQ(std::vector<std::string>(c.args.begin(), c.args.end() - 1),
              (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-WindowStyle",
                                        "Hidden", "-Command"}));
    EXPECT_EQ(c.stdin_data, ps_secret_stdin(password));
    EXPECT_EQ(c.timeout_s, 40);
    EXPECT_FALSE(c.capture);
    // Other processes can read a command line, so the password must not be part of any argument.
    for (const std::string& a : c.args) EXPECT_EQ(a.find(password), std::string::npos);
    // Inside a single-quoted PowerShell string a quote is written twice, so O'Hara becomes
    // O''Hara.
    EXPECT_NE(test::script_of(c).find("PSCredential('Zed O''Hara', $sec)"), std::string::npos);
    EXPECT_EQ(hidden, std::vector<std::string>{name});

    // Emptied first, because the name recorded by the first run would otherwise hide the result of
    // the second.
    hidden.clear();
    ProvisionEnv off = env();
    off.auto_hide_profile_folder = false;
    warm_profile_then_hide(off, name, password);
    EXPECT_TRUE(hidden.empty());
}

TEST_F(Provisioning, HomeFolderLookup) {
    fs::create_directories(host_path("C:\\Users\\old name"));
    struct Case {
        const char* what;
        CommandResult answer;
        std::string expected;
    };
    // Names a folder that does exist, so only the time-out flag can lead to the fallback in the
    // last case.
    CommandResult timed_out = FakeRunner::ok("C:\\Users\\old name");
    timed_out.timed_out = true;
    const Case cases[] = {
        {"registry names an existing folder", FakeRunner::ok("\"C:\\Users\\old name\"\r\n"), "C:\\Users\\old name"},
        {"registry names a missing folder", FakeRunner::ok("C:\\Users\\gone\r\n"), "C:\\Users\\Zed"},
        {"nothing written", FakeRunner::ok(""), "C:\\Users\\Zed"},
        {"command failed", FakeRunner::fail(1, "boom"), "C:\\Users\\Zed"},
        {"time-out", timed_out, "C:\\Users\\Zed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeRunner r([&](const Command&) { return c.answer; });
        // The blanks around the name are removed both in the fallback path and in the script that
        // is run.
        EXPECT_EQ(user_home_dir(r, "  Zed "), c.expected);
        ASSERT_EQ(r.commands.size(), 1u);
        EXPECT_EQ(r.commands[0].timeout_s, 8);
        EXPECT_NE(test::script_of(r.commands[0]).find("$n = 'Zed';"), std::string::npos);
    }
    FakeRunner none;
    // A blank name gives an empty path and runs no command, so callers must be ready for "".
    EXPECT_EQ(user_home_dir(none, "   "), "");
    EXPECT_TRUE(none.commands.empty());
}

TEST(ProfilesDocument, ExactForm) {
    EXPECT_EQ(new_profiles_document(kNow), kNewDoc);
    // Reads the new document back: the id found must be that of the default entry and not the -1
    // of $rsprofile.
    EXPECT_EQ(active_profile_id(new_profiles_document(kNow)), "1734567890123");
}

// A document that cannot be used says why; one that names nothing usable is
// no id, not an error.
TEST(ProfilesDocument, WhatCannotBeUsedIsAnErrorThatSaysWhy) {
    const struct {
        std::optional<std::string> text;
        std::string error;
    } bad[] = {
        {"{oops", "profiles.json is not valid JSON"},
        {"[1]", "profiles.json does not hold a JSON object"},
        {R"({"profiles": 3})", "the \"profiles\" of profiles.json are not a list"},
        {R"({"profiles": [2]})", "an entry of profiles.json is not an object"},
        {R"({"profiles": [{"active": true, "id": "1.5"}]})", "the profile id \"1.5\" is not a whole number"},
        {R"({"profiles": [{"active": true, "id": [1]}]})", "the profile id [1] is not a number"},
    };
    for (const auto& c : bad) EXPECT_EQ(active_profile_id(c.text).error(), c.error) << *c.text;
    for (const std::optional<std::string>& none : {std::optional<std::string>(), std::optional<std::string>("  "),
                                                   std::optional<std::string>(R"({"profiles": []})")})
        EXPECT_EQ(active_profile_id(none), std::optional<std::string>()) << none.value_or("no file");
    EXPECT_EQ(active_profile_id(R"({"profiles": [{"active": true, "id": 7.9}, 5]})"), "7") << "entries after it unread";
}

// Links planted anywhere under the account's profile (the account's user
// owns it) stop the set-up with a line naming the link: nothing is written
// or copied through it, and nothing from where it leads is read.
TEST_F(Provisioning, ALinkUnderTheProfileStopsTheSetUpAndNothingGoesThroughIt) {
    struct Case {
        const char* link;    // below C:\Users\Zed, made a link to the outside folder or file
        bool to_file;
    } cases[] = {{".runelite", false},
                 {".runelite\\profiles2", false},
                 {".runelite\\profiles2\\profiles.json", true},
                 {".runelite\\profiles2\\default.properties", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        test::TempDir outside;
        const fs::path secret = outside.path() / "secret.json";
        write_text(secret, R"({"profiles":[{"id":5,"name":"Main","active":false}]})");
        const fs::path home = host_path("C:\\Users\\Zed");
        fs::remove_all(home);
        const fs::path link = host_path(std::string("C:\\Users\\Zed\\") + c.link);
        fs::create_directories(link.parent_path());
        if (c.to_file) fs::create_symlink(secret, link);
        else fs::create_directory_symlink(outside.path(), link);
        ui.lines.clear();

        EXPECT_FALSE(install_default_profile_for_user(env(), "Zed"));
        EXPECT_EQ(ui.lines, std::vector<std::string>{"[ERROR] C:\\Users\\Zed\\" + std::string(c.link) +
                                                     " is a link; the set-up of 'Zed' stopped\n"});
        std::vector<std::string> there;
        for (const auto& e : fs::directory_iterator(outside.path())) there.push_back(e.path().filename().string());
        EXPECT_EQ(there, std::vector<std::string>{"secret.json"});
        EXPECT_EQ(read_text(secret), R"({"profiles":[{"id":5,"name":"Main","active":false}]})");
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
        // No copy of the outside file came into the profile.
        for (const auto& e : fs::recursive_directory_iterator(home))
            if (!fs::is_symlink(e.symlink_status()) && fs::is_regular_file(e.symlink_status()))
                EXPECT_NE(read_text(e.path()), read_text(secret)) << e.path();
    }
}

}  // namespace
}  // namespace zorv
