// The sandbox's own life: seeding, reset, the state file under concurrent
// use, a damaged state file, and the hash behind the stored passwords.
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "platform/file_io.h"
#include "accounts/account_list.h"
#include "accounts/account_types.h"
#include "core/ps_command.h"
#include "winsim_fixture.h"

namespace {

namespace fs = std::filesystem;
using zorv::CommandResult;
using winsim_test::WinsimTest;

// The loop takes off every CR and LF at the end, so "abc\r\n" becomes "abc". The empty check has
// to come first, because back() on an empty string is undefined.
std::string trim_newline(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

TEST_F(WinsimTest, SeedGivesAdministratorFoldersAndAccountTypes) {
    CommandResult r = winsim({"appdata"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string appdata = trim_newline(r.out);
    EXPECT_EQ(appdata, dir() + "/C/Users/tester/AppData/Roaming");
    EXPECT_TRUE(fs::is_directory(appdata));
    for (const char* user : {"tester", "main_iron", "Bank Mule"})
        EXPECT_TRUE(fs::is_directory(dir() + "/C/Users/" + user)) << user;

    // The store is opened on a folder below the path just printed, so the seeded types are read
    // back through the program's own class.
    zorv::AccountTypeStore store(appdata + "/ZorvLauncher");
    EXPECT_EQ(store.get_account_type("main_iron"), "Jagex");
    EXPECT_EQ(store.get_account_type("pker_alt"), "Jagex");
    EXPECT_EQ(store.get_account_type("skiller01"), "RuneLite");
    EXPECT_EQ(store.get_account_type("Bank Mule"), "RuneLite");

    // Passwords are kept only as salted hashes: never the password, and no
    // two users share a hash.
    std::string text;
    ASSERT_TRUE(zorv::read_file(machine_file(), text));
    // The raw text of the whole file is searched, so the password would be found under whatever
    // key it was stored.
    EXPECT_EQ(text.find("demo123"), std::string::npos);
    const nlohmann::json users = nlohmann::json::parse(text)["users"];
    // A set drops duplicates: if two users shared a hash, it would end up one entry smaller than
    // the user list.
    std::set<std::string> hashes;
    for (const auto& u : users) hashes.insert(u["password_hash"].get<std::string>());
    EXPECT_EQ(hashes.size(), users.size());
}

TEST_F(WinsimTest, ResetRemovesTheMachineAndTheNextCallSeedsAfresh) {
    nlohmann::ordered_json before = state();
    // The count is moved off its starting value, so that the 0 expected after the reset proves a
    // new machine.
    ASSERT_EQ(winsim({"_bump"}).exit_code, 0);
    // One stray file lies inside the C tree, which the reset must delete, and one beside it, which
    // must survive. Each temporary stream closes at the end of its statement, so both files are on
    // disk before the reset runs.
    std::ofstream(dir() + "/C/Users/main_iron/left-behind.txt") << "x";
    std::ofstream(dir() + "/notes.txt") << "not the sandbox's";

    CommandResult r = winsim({"reset"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("machine.json"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(machine_file()));
    EXPECT_FALSE(fs::exists(dir() + "/C"));
    EXPECT_TRUE(fs::exists(dir() + "/notes.txt"));

    nlohmann::ordered_json after = state();
    EXPECT_EQ(after["bump_count"], 0);
    EXPECT_NE(after["machine_sid"], before["machine_sid"]);
    EXPECT_EQ(after["users"].size(), before["users"].size());
    EXPECT_TRUE(fs::is_directory(dir() + "/C/Users/main_iron"));
    EXPECT_FALSE(fs::exists(dir() + "/C/Users/main_iron/left-behind.txt"));
}

// Twenty invocations race to seed and change one fresh machine: every change
// lands, and the machine is seeded once.
TEST_F(WinsimTest, ConcurrentInvocationsKeepTheStateWhole) {
    constexpr int kCalls = 20;
    // The vector has its full size before the threads start, and each thread writes only its own
    // element, so no lock is needed.
    std::vector<CommandResult> results(kCalls);
    {
        // The inner scope is the join: the jthread destructors wait for all twenty callers before
        // the results are read below.
        std::vector<std::jthread> callers;
        for (int i = 0; i < kCalls; ++i) callers.emplace_back([&, i] { results[i] = winsim({"_bump"}); });
    }
    // A lost update would make two calls print the same number, leaving at most 19 entries instead
    // of 20.
    std::set<std::string> counts;
    for (const CommandResult& r : results) {
        EXPECT_EQ(r.exit_code, 0) << r.err;
        counts.insert(trim_newline(r.out));
    }
    EXPECT_EQ(counts.size(), static_cast<size_t>(kCalls));  // each saw its own count
    nlohmann::ordered_json m = state();
    EXPECT_EQ(m["bump_count"], kCalls);
    int admins = 0;
    // The comparison adds 0 or 1 for each user, so a second seeding that appended its users would
    // give 2.
    for (const auto& u : m["users"]) admins += u["name"] == "tester";
    EXPECT_EQ(admins, 1);
}

TEST_F(WinsimTest, DamagedStateIsReportedAndKept) {
    ASSERT_EQ(winsim({"state"}).exit_code, 0);
    for (std::string damage : {std::string("{ \"machine_name\": "), std::string("{\"machine_name\": \"X\"}")}) {
        SCOPED_TRACE(damage);
        std::ofstream(machine_file(), std::ios::binary | std::ios::trunc) << damage;
        for (CommandResult r : {winsim({"appdata"}), run(zorv::ps_interpreter_command(zorv::list_users_script()))}) {
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find("winsim reset"), std::string::npos) << r.err;
        }
        std::string text;
        ASSERT_TRUE(zorv::read_file(machine_file(), text));
        EXPECT_EQ(text, damage);
    }
}

TEST_F(WinsimTest, PasswordHashRestsOnACorrectSha256) {
    // The empty input hashes padding alone. A million bytes fill exactly 15,625 blocks of 64, so
    // there the padding needs a further block of its own.
    struct Case {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the first padding block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.size());
        // The input travels on standard input, so the million-byte case meets no limit on the
        // length of a command line.
        CommandResult r = winsim({"_sha256"}, c.input);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(trim_newline(r.out), c.digest);
    }
}

}  // namespace
