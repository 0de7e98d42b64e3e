// Sticky lock files and grace windows.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "guard/grace_windows.h"
#include "guard/sticky_lock.h"
#include "support/fake_runner.h"
#include "support/manual_clock.h"
#include "support/temp_dir.h"
#include "winsim/winsim_fixture.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;
using test::FakeRunner;

// A result of 0 means no usable id, whatever the reason: no text, bad JSON, no object, no member,
// or a value that is no positive whole number. Whole numbers are also taken from strings with
// blanks around them and from doubles such as 12.0.
TEST(StickyLockText, ReadingTable) {
    struct Case {
        std::string text;
        // The row of twenty nines is beyond even an unsigned 64-bit value, so it must read as 0
        // and not as a wrapped or clamped id. The binary row passes its length, 4, because a plain
        // C string would end at its leading NUL.
        Pid want;
    } cases[] = {
        {"{\"pid\": 123}", 123},
        {"{\"pid\": \"456\"}", 456},          // a number written as a string
        {"{\"pid\": \" 78 \"}", 78},
        {"{\"pid\": 12.0}", 12},
        {"{\"other\": 5}", 0},                // no member
        {"", 0},
        {"not json", 0},
        {"{\"pid\": 1", 0},                   // cut short
        {"[123]", 0},                         // not an object
        {"{\"pid\": [1]}", 0},
        {"{\"pid\": true}", 0},
        {"{\"pid\": null}", 0},
        {"{\"pid\": -5}", 0},
        {"{\"pid\": \"12a\"}", 0},
        {"{\"pid\": 99999999999999999999}", 0},
        {std::string("\x00\xff\xfe{", 4), 0},  // binary
        {std::string(100, '[') + std::string(100, ']'), 0},  // nested too deep
    };
    for (const Case& c : cases) EXPECT_EQ(sticky_pid_from_text(c.text), c.want) << c.text;
}

// 4294967295 is the largest 32-bit id. The round trip shows that it passes through writing and
// reading unchanged; held in a signed 32-bit value it would turn into -1 and read back as 0.
TEST(StickyLockText, WrittenForm) {
    EXPECT_EQ(sticky_lock_text(123), "{\"pid\": 123}");
    EXPECT_EQ(sticky_pid_from_text(sticky_lock_text(4294967295LL)), 4294967295LL);
}

class StickyLocksTest : public ::testing::Test {
protected:
    // Answers `PID eq n` with a RuneLite row for live_runelite, another image
    // for live_other, and the no-tasks line otherwise.
    FakeRunner runner{[this](const Command& c) {
        // Lays the row out in the fixed columns of tasklist: "RuneLite.exe" gets 13 blanks to fill
        // 25 columns, and 4120 gets 4 in front to fill 8. Both paddings are unsigned subtractions,
        // so an image name may have at most 25 characters and an id at most 8 digits.
        auto table = [](const std::string& image, Pid pid) {
            return "\r\nImage Name                     PID Session Name        Session#    Mem Usage\r\n"
                   "========================= ======== ================ =========== ============\r\n" +
                   image + std::string(25 - image.size(), ' ') + " " + std::string(8 - std::to_string(pid).size(), ' ') +
                   std::to_string(pid) + " Console                    1     10,000 K\r\n";
        };
        // Only a command with exactly two arguments can match, and the second must be spelled just
        // like the filter. Any other command leaves this empty and gets the no-tasks line.
        std::string want = c.args.size() == 2 ? c.args[1] : "";
        if (want == "PID eq " + std::to_string(live_runelite)) return FakeRunner::ok(table("RuneLite.exe", live_runelite));
        if (want == "PID eq " + std::to_string(live_other)) return FakeRunner::ok(table("notepad.exe", live_other));
        return FakeRunner::ok("INFO: No tasks are running which match the specified criteria.\r\n");
    }};
    ProcessCensus census{runner};
    test::TempDir tmp;
    StickyLocks locks{census, [this] { return (tmp.path() / "ZorvLauncher").string(); }};
    Pid live_runelite = 4120;
    Pid live_other = 777;

    fs::path lock_file(const std::string& key) { return tmp.path() / "ZorvLauncher" / "rl_sticky" / (key + ".json"); }
    std::string lock_str(const std::string& key) { return lock_file(key).string(); }
};

// Every spelling of the name leads to one key: the machine prefix and outer blanks are dropped and
// the letters lowered. Writing through one spelling and reading through another must therefore
// meet in alice.json.
TEST_F(StickyLocksTest, OneFilePerAccountWrittenInItsExactForm) {
    locks.write_sticky_lock("PC01\\Alice", 4120);
    EXPECT_EQ(test::read_text(lock_file("alice")), "{\"pid\": 4120}");
    EXPECT_EQ(locks.read_sticky_pid("alice"), 4120);
    EXPECT_EQ(locks.read_sticky_pid(" ALICE "), 4120);
    locks.write_sticky_lock("alice", 5000);  // replaced, no temporary left behind
    EXPECT_EQ(locks.read_sticky_pid("PC01\\alice"), 5000);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp.path() / "ZorvLauncher" / "rl_sticky"))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"alice.json"}));
    locks.delete_sticky_lock("Alice");
    EXPECT_FALSE(fs::exists(lock_file("alice")));
    EXPECT_EQ(locks.read_sticky_pid("alice"), 0);  // a missing file reads as 0
}

// What remains after the prefix is cut must work as a bare file name. "PC\.." leaves "..", which
// would lead out of the folder, and the separators, the colon and the tab are refused as well.
// Such a name gets an empty path, and a write for it is dropped.
TEST_F(StickyLocksTest, KeysThatAreNoPlainFileNameGetNoFile) {
    for (const char* user : {"", "   ", "PC\\..", ".", "a/b", "PC\\x\\..\\..\\evil", "c:evil", "tab\there"}) {
        EXPECT_EQ(locks.sticky_path(user), "") << user;
        locks.write_sticky_lock(user, 4120);
        EXPECT_EQ(locks.read_sticky_pid(user), 0) << user;
    }
    // The two folders exist although no lock was written, because asking for a path creates them.
    // The walk lists a parent before its content, so the order compared here is fixed.
    std::vector<fs::path> all;
    for (const auto& e : fs::recursive_directory_iterator(tmp.path())) all.push_back(e.path());
    EXPECT_EQ(all, (std::vector<fs::path>{tmp.path() / "ZorvLauncher", tmp.path() / "ZorvLauncher" / "rl_sticky"}));
}

// A damaged lock is no lock; it is kept beside under a numbered name (never
// over an earlier copy) with a log line, and the next write is a fresh lock.
TEST_F(StickyLocksTest, HugeOrDamagedFilesReadAsZeroAndAreKeptAside) {
    std::vector<std::string> lines;
    locks.set_damaged_listener([&](const std::string& l) { lines.push_back(l); });
    const std::string big = "{\"pid\": 4120" + std::string(200 * 1024, ' ') + "}";
    const std::string bin("\x89PNG\r\n\x1a\n\0\0", 10);
    struct Case {
        const char* user;
        std::string text;
        const char* why;
    } cases[] = {{"big", big, "it is larger than 65536 bytes"},
                 {"bin", bin, "it is not a JSON object"},
                 {"list", "[4120]", "it is not a JSON object"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        lines.clear();
        test::write_text(lock_str(c.user) + ".damaged", "earlier");
        test::write_text(lock_file(c.user), c.text);
        EXPECT_EQ(locks.read_sticky_pid(c.user), 0);
        EXPECT_FALSE(fs::exists(lock_file(c.user)));
        EXPECT_EQ(test::read_text(lock_str(c.user) + ".damaged"), "earlier");
        EXPECT_EQ(test::read_text(lock_str(c.user) + ".damaged.2"), c.text);
        EXPECT_EQ(lines, std::vector<std::string>{"[WARN] The RuneLite lock " + lock_str(c.user) + " was damaged (" +
                                                  c.why + "); it is kept as " + lock_str(c.user) + ".damaged.2\n"});
        locks.write_sticky_lock(c.user, 4120);
        EXPECT_EQ(locks.read_sticky_pid(c.user), 4120);
    }
    fs::create_directories(lock_file("dir"));  // a folder of that name is no lock
    EXPECT_EQ(locks.read_sticky_pid("dir"), 0);
}

// A lock that is a link is never read through: what it leads to stays as
// it is, and the link itself is what is kept aside.
TEST_F(StickyLocksTest, ALockThatIsALinkIsNotFollowed) {
    test::write_text(tmp.path() / "outside.json", "{\"pid\": 4120}");
    locks.sticky_dir();
    fs::create_symlink(tmp.path() / "outside.json", lock_file("alice"));
    EXPECT_EQ(locks.read_sticky_pid("alice"), 0);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(lock_str("alice") + ".damaged")));
    EXPECT_EQ(test::read_text(tmp.path() / "outside.json"), "{\"pid\": 4120}");
}

TEST_F(StickyLocksTest, LockedOnlyWhileTheIdIsALiveRuneLite) {
    locks.write_sticky_lock("alice", 4120);
    EXPECT_TRUE(locks.is_sticky_locked("alice"));
    // 777 is alive as notepad.exe. The census confirms that the id exists, so the refusal below
    // must come from comparing the image name.
    locks.write_sticky_lock("alice", live_other);  // the id now belongs to another program
    EXPECT_TRUE(census.pid_exists(live_other));
    EXPECT_FALSE(locks.is_sticky_locked("alice"));
    locks.write_sticky_lock("alice", 0);
    size_t before = runner.commands.size();
    EXPECT_FALSE(locks.is_sticky_locked("alice"));
    EXPECT_EQ(runner.commands.size(), before);  // a stored 0 runs nothing
}

// The census's row of the stored id is the answer: it is a live RuneLite.
TEST_F(StickyLocksTest, HoldsForACensusWhenTheStoredIdIsListed) {
    locks.write_sticky_lock("alice", 4120);
    const size_t before = runner.commands.size();
    EXPECT_TRUE(locks.lock_holds_for("alice", {1, 4120}));
    // The ids come from a census already taken, so the answer is a search for the stored 4120
    // among them. No command is needed, which the unchanged count at the end confirms.
    EXPECT_FALSE(locks.lock_holds_for("alice", {1, 2}));
    EXPECT_FALSE(locks.lock_holds_for("bob", {4120}));  // no lock
    EXPECT_EQ(runner.commands.size(), before);
}

TEST_F(StickyLocksTest, MovingALockRenamesItsFile) {
    locks.write_sticky_lock("alice", 4120);
    locks.write_sticky_lock("sk2", 9);  // a stale lock of an account once named so
    // The old lock of the target must give way: sk2 reads 4120 afterwards, not 9. Both names are
    // normalised first, as for a write.
    locks.move_sticky_lock("PC01\\Alice", "SK2");
    EXPECT_EQ(locks.read_sticky_pid("sk2"), 4120);
    EXPECT_FALSE(fs::exists(lock_file("alice")));
    // After a move the target holds what the source held, even if that was nothing. Otherwise sk2
    // would keep 4120, the id of a client that belongs to another account.
    locks.move_sticky_lock("carol", "sk2");  // no lock moves over: none is left
    EXPECT_FALSE(fs::exists(lock_file("sk2")));
}

TEST(StickyDir, FormedAnewAtEveryUse) {
    test::TempDir tmp;
    FakeRunner runner;
    ProcessCensus census(runner);
    std::string base = (tmp.path() / "one").string();
    StickyLocks locks(census, [&] { return base; });
    locks.write_sticky_lock("bob", 9);
    // The lambda refers to this variable, so the next call already works in the new folder. Bob's
    // lock is neither found there nor carried over; his file stays in the old one.
    base = (tmp.path() / "two").string();
    EXPECT_EQ(locks.read_sticky_pid("bob"), 0);
    EXPECT_EQ(locks.sticky_dir(), (tmp.path() / "two" / "rl_sticky").string());
    EXPECT_TRUE(fs::is_directory(tmp.path() / "two" / "rl_sticky"));  // created when the path is formed
    EXPECT_EQ(test::read_text(tmp.path() / "one" / "rl_sticky" / "bob.json"), "{\"pid\": 9}");
}

TEST(StickyDir, DefaultsToTheApplicationDataFolder) {
    test::TempDir tmp;
    FakeRunner runner;
    ProcessCensus census(runner);
    StickyLocks locks(census);
    // Set after the locks were built, so the expected path can only come out if the variable is
    // read at use and not in the constructor.
    winsim_test::ScopedEnv env("APPDATA", (tmp.path() / "roaming").string());
    EXPECT_EQ(locks.sticky_dir(), (tmp.path() / "roaming" / "ZorvLauncher" / "rl_sticky").string());
}

// Time moves only through advance(), so each window can be checked just before and just after its
// end without waiting.
TEST(GraceWindows, ArmingAndAsking) {
    test::ManualClock clock;
    GraceWindows grace(clock);
    EXPECT_FALSE(grace.grace_active("never"));
    EXPECT_FALSE(grace.has_entry("never"));

    // The window is open at 0.9 s and closed at 1.1 s, which puts its length at the minimum of one
    // second and not at the 0.2 asked for.
    grace.arm_grace_for("a", 0.2);  // below one second: one second
    clock.advance(0.9);
    EXPECT_TRUE(grace.grace_active("a"));
    clock.advance(0.2);
    EXPECT_FALSE(grace.grace_active("a"));
    EXPECT_FALSE(grace.has_entry("a"));  // expiry removes the entry

    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        grace.arm_grace_for("b", bad);  // not a number: five seconds
        clock.advance(4.9);
        EXPECT_TRUE(grace.grace_active("b"));
        clock.advance(0.2);
        EXPECT_FALSE(grace.grace_active("b"));
    }
    grace.arm_grace_for("c");  // no value: five seconds
    clock.advance(4.9);
    EXPECT_TRUE(grace.grace_active("c"));

    grace.arm_grace_for("d", 10);
    clock.advance(1);
    // The first window would end at 10 s. Armed again at 1 s, it ends at 6 s, and the check falls
    // at 6.1 s: the latest call counts, not the longest window.
    grace.arm_grace_for("d", 5);  // shortens to five seconds from now
    clock.advance(5.1);
    EXPECT_FALSE(grace.grace_active("d"));

    // Grace entries use the same normal form of the name as the lock files, so arming, asking and
    // clearing may each spell the account differently.
    grace.arm_grace_for("PC01\\Alice", 10);
    EXPECT_TRUE(grace.grace_active("alice"));
    grace.clear("ALICE");
    EXPECT_FALSE(grace.has_entry("alice"));
}

}  // namespace
}  // namespace zorv
