#include "accounts/account_types.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "support/deep_json.h"
#include "support/temp_dir.h"

namespace zorv {
namespace {

using test::read_text;
using test::TempDir;
using test::write_text;

TEST(AccountTypeStore, FirstSaveCreatesFolderAndOneMemberFile) {
    TempDir tmp;
    AccountTypeStore store((tmp / "nested/ZorvLauncher").string());
    store.save_account_type("Bob", "RuneLite");
    EXPECT_EQ(read_text(store.path()), "{\n  \"Bob\": \"RuneLite\"\n}");
}

TEST(AccountTypeStore, MembersKeepFirstInsertionOrderAndNonAsciiIsEscaped) {
    TempDir tmp;
    AccountTypeStore store(tmp.str());
    store.save_account_type("zed", "Jagex");
    store.save_account_type("\xD9\x85\xD8\xB1\xD9\x8A\xD9\x85", "RuneLite");  // Arabic name
    store.save_account_type("alpha", "RuneLite");
    store.save_account_type("zed", "RuneLite");  // changing a value keeps its place
    EXPECT_EQ(read_text(store.path()),
              "{\n  \"zed\": \"RuneLite\",\n  \"\\u0645\\u0631\\u064a\\u0645\": \"RuneLite\",\n"
              "  \"alpha\": \"RuneLite\"\n}");
    EXPECT_EQ(store.get_account_type("\xD9\x85\xD8\xB1\xD9\x8A\xD9\x85"), "RuneLite");
}

TEST(AccountTypeStore, EnsureMetaWritesEmptyObjectOnlyWhenMissing) {
    TempDir tmp;
    AccountTypeStore store(tmp.str());
    store.ensure_meta();
    EXPECT_EQ(read_text(store.path()), "{}");
    write_text(store.path(), "{\"a\": \"RuneLite\"}");
    store.ensure_meta();
    EXPECT_EQ(read_text(store.path()), "{\"a\": \"RuneLite\"}");
}

TEST(AccountTypeStore, LookupRules) {
    TempDir tmp;
    AccountTypeStore store(tmp.str());
    write_text(store.path(),
               R"({"Bob": "RuneLite", "r1": "runelite", "r2": "R", "e": "", "j": "Jagex", "n": 5, "x": "rx"})");
    struct Case {
        const char* user;
        const char* type;
    } cases[] = {
        {"Bob", "RuneLite"}, {"bob", "Jagex"},  // exact on the name
        {"r1", "RuneLite"},  {"r2", "RuneLite"}, {"x", "RuneLite"},
        {"e", "Jagex"},      {"j", "Jagex"},     {"n", "Jagex"},  {"missing", "Jagex"},
    };
    const AccountTypes once = store.read_types();
    for (const Case& c : cases) {
        EXPECT_EQ(store.get_account_type(c.user), c.type) << c.user;
        EXPECT_EQ(once.get_account_type(c.user), c.type) << c.user;  // the same rules from one reading
    }
}

// A listing reads the store once: its reading answers from what the file
// held then, however the file changes afterwards.
TEST(AccountTypeStore, OneReadingAnswersWithoutOpeningTheFileAgain) {
    TempDir tmp;
    AccountTypeStore store(tmp.str());
    write_text(store.path(), R"({"Bob": "RuneLite"})");
    const AccountTypes types = store.read_types();
    write_text(store.path(), R"({"Bob": "Jagex", "Ann": "RuneLite"})");
    EXPECT_EQ(types.get_account_type("Bob"), "RuneLite");
    EXPECT_EQ(types.get_account_type("Ann"), "Jagex");
    EXPECT_EQ(AccountTypes().get_account_type("Bob"), "Jagex");
}

TEST(AccountTypeStore, UnreadableStoresReadAsJagexAndAreNotCreated) {
    TempDir tmp;
    AccountTypeStore store(tmp.str());
    EXPECT_EQ(store.get_account_type("Bob"), "Jagex");
    EXPECT_FALSE(std::filesystem::exists(store.path()));
    for (const char* text : {"", "{not json", "[\"Bob\"]", "\"RuneLite\""}) {
        write_text(store.path(), text);
        EXPECT_EQ(store.get_account_type("Bob"), "Jagex") << text;
        EXPECT_EQ(store.read_types().get_account_type("Bob"), "Jagex") << text;
    }
}

TEST(AccountTypeStore, DamagedStoreIsKeptBesideTheNewOne) {
    TempDir tmp;
    AccountTypeStore store(tmp.str());
    write_text(store.path(), "{\"Bob\": \"RuneLite\", oops");
    EXPECT_EQ(store.save_account_type("Eve", "Jagex"), store.path() + ".damaged");
    EXPECT_EQ(read_text(store.path()), "{\n  \"Eve\": \"Jagex\"\n}");
    EXPECT_EQ(read_text(store.path() + ".damaged"), "{\"Bob\": \"RuneLite\", oops");
    EXPECT_EQ(store.save_account_type("Ann", "RuneLite"), "") << "a sound store keeps no copy";
}

TEST(AccountTypeStore, DeeplyNestedStoreIsRefusedAsDamaged) {
    TempDir tmp;
    AccountTypeStore store(tmp.str());
    const std::string deep = "{\"Bob\": \"RuneLite\", \"x\": " + test::nested_objects(100000) + "}";
    write_text(store.path(), deep);
    EXPECT_EQ(store.get_account_type("Bob"), "Jagex");
    store.save_account_type("Eve", "RuneLite");
    EXPECT_EQ(read_text(store.path()), "{\n  \"Eve\": \"RuneLite\"\n}");
    EXPECT_EQ(read_text(store.path() + ".damaged"), deep);
}

// Every damage keeps a copy of its own: an earlier copy is never overwritten,
// whether the damage is found by a listing or by a save, and each one gives a
// log line naming the copy.
TEST(AccountTypeStore, EachDamageKeepsANumberedCopyAndSaysWhere) {
    TempDir tmp;
    AccountTypeStore store(tmp.str());
    const struct {
        const char* damaged;
        bool found_by_save;  // else by the listing's check
        const char* copy_suffix;
    } cases[] = {
        {"{\"Bob\": \"RuneLite\", \"Al", false, ".damaged"},
        {"{\"Cy\": \"RuneLite\"", true, ".damaged.2"},
        {"\xFF\xFE garbage", false, ".damaged.3"},
        {"{\"Di\": \"RuneLite\",}", true, ".damaged.4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damaged);
        write_text(store.path(), c.damaged);
        const std::string copy = store.path() + c.copy_suffix;
        if (c.found_by_save) {
            EXPECT_EQ(store.save_account_type("Eve", "RuneLite"), copy);
            EXPECT_EQ(store.get_account_type("Eve"), "RuneLite");
        } else {
            EXPECT_EQ(set_aside_damaged_store(store), damaged_store_line(copy));
            EXPECT_EQ(read_text(store.path()), "{}");
        }
        EXPECT_EQ(read_text(copy), c.damaged);
        EXPECT_EQ(set_aside_damaged_store(store), std::nullopt) << "set aside once, not again";
    }
    EXPECT_EQ(read_text(store.path() + ".damaged"), "{\"Bob\": \"RuneLite\", \"Al");
    EXPECT_NE(damaged_store_line(store.path() + ".damaged").find(store.path() + ".damaged\n"), std::string::npos);
}

TEST(AccountTypeStore, MissingEmptyAndSoundStoresAreNotSetAside) {
    TempDir tmp;
    AccountTypeStore store(tmp.str());
    EXPECT_EQ(set_aside_damaged_store(store), std::nullopt);
    for (const char* text : {"", "  \n", "{}", "{\"Bob\": \"RuneLite\"}", "[1, 2]"}) {
        write_text(store.path(), text);
        EXPECT_EQ(set_aside_damaged_store(store), std::nullopt) << text;
        EXPECT_EQ(read_text(store.path()), text);
    }
    EXPECT_FALSE(std::filesystem::exists(store.path() + ".damaged"));
}

// With no free copy name the damaged store stays as it is (nothing is lost),
// the listing says so and a save fails.
TEST(AccountTypeStore, NoFreeCopyNameLeavesTheDamagedStoreAlone) {
    TempDir tmp;
    AccountTypeStore store(tmp.str());
    write_text(store.path() + ".damaged", "first");
    for (int n = 2; n <= 100; ++n) write_text(store.path() + ".damaged." + std::to_string(n), "old");
    write_text(store.path(), "{oops");
    const std::optional<std::string> line = set_aside_damaged_store(store);
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->starts_with("[ERROR] accounts_types.json is damaged and no copy of it could be kept: ")) << *line;
    EXPECT_THROW(store.save_account_type("Eve", "Jagex"), std::runtime_error);
    EXPECT_EQ(read_text(store.path()), "{oops");
    EXPECT_EQ(read_text(store.path() + ".damaged"), "first");
}

TEST(AccountTypeStore, ValidJsonThatIsNotAnObjectFailsTheSaveAndIsLeftAlone) {
    TempDir tmp;
    AccountTypeStore store(tmp.str());
    write_text(store.path(), "[1, 2]");
    EXPECT_THROW(store.save_account_type("Eve", "Jagex"), std::runtime_error);
    EXPECT_EQ(read_text(store.path()), "[1, 2]");
}

// Runs fn in a child process without the right to read what only root may
// read (a root test gives itself up to "nobody"; others are that already);
// fn's result is the child's exit status. Nullopt when that cannot be had.
std::optional<int> without_root(const std::function<int()>& fn) {
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
        ::_exit(fn());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 100)
        return std::nullopt;
    return WEXITSTATUS(status);
}

// A store that is there but cannot be opened (on Windows: held open by
// another program; here: no right to read it) is never replaced by a store
// of the one name saved: the save fails and every type stays.
TEST(AccountTypeStore, AStoreThatCannotBeOpenedIsNotWrittenOver) {
    TempDir tmp;
    AccountTypeStore store(tmp.str());
    const std::string held = R"({"Bob": "RuneLite", "Ann": "RuneLite"})";
    write_text(store.path(), held);
    // The folder stays open to the saver: only the file cannot be read.
    std::filesystem::permissions(tmp.path(), std::filesystem::perms::all);
    std::filesystem::permissions(store.path(), std::filesystem::perms::owner_write);
    const std::optional<int> rc = without_root([&] {
        try {
            store.save_account_type("Eve", "Jagex");
        } catch (const std::runtime_error&) {
            return 0;
        }
        return 1;
    });
    if (!rc) GTEST_SKIP() << "no child without the right to read could be started here";
    EXPECT_EQ(*rc, 0) << "the save did not fail";
    EXPECT_EQ(read_text(store.path()), held);
}

TEST(AccountTypeStore, WriteFailureReachesTheCaller) {
    TempDir tmp;
    // A folder where the file should be makes every write fail.
    std::filesystem::create_directories(tmp / "accounts_types.json");
    AccountTypeStore store(tmp.str());
    EXPECT_ANY_THROW(store.save_account_type("Eve", "Jagex"));
}

}  // namespace
}  // namespace zorv
