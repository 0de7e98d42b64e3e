#include "accounts/account_types.h"

#include <gtest/gtest.h>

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
    for (const Case& c : cases) EXPECT_EQ(store.get_account_type(c.user), c.type) << c.user;
}

TEST(AccountTypeStore, UnreadableStoresReadAsJagexAndAreNotCreated) {
    TempDir tmp;
    AccountTypeStore store(tmp.str());
    EXPECT_EQ(store.get_account_type("Bob"), "Jagex");
    EXPECT_FALSE(std::filesystem::exists(store.path()));
    for (const char* text : {"", "{not json", "[\"Bob\"]", "\"RuneLite\""}) {
        write_text(store.path(), text);
        EXPECT_EQ(store.get_account_type("Bob"), "Jagex") << text;
    }
}

TEST(AccountTypeStore, DamagedStoreIsKeptBesideTheNewOne) {
    TempDir tmp;
    AccountTypeStore store(tmp.str());
    write_text(store.path(), "{\"Bob\": \"RuneLite\", oops");
    store.save_account_type("Eve", "Jagex");
    EXPECT_EQ(read_text(store.path()), "{\n  \"Eve\": \"Jagex\"\n}");
    EXPECT_EQ(read_text(store.path() + ".damaged"), "{\"Bob\": \"RuneLite\", oops");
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

TEST(AccountTypeStore, ValidJsonThatIsNotAnObjectFailsTheSaveAndIsLeftAlone) {
    TempDir tmp;
    AccountTypeStore store(tmp.str());
    write_text(store.path(), "[1, 2]");
    EXPECT_THROW(store.save_account_type("Eve", "Jagex"), std::runtime_error);
    EXPECT_EQ(read_text(store.path()), "[1, 2]");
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
