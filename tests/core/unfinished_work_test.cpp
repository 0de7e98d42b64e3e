// The record of unfinished work on accounts: its three kinds of entries,
// the form older versions wrote, and a damaged file found at start.
#include "core/unfinished_work.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "support/temp_dir.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;
using Entries = std::vector<UnfinishedEntry>;

TEST(UnfinishedWork, EntriesOfEachKindAreWrittenAndReadBack) {
    test::TempDir dir;
    UnfinishedSetups record(dir.str());
    const UnfinishedEntry create = UnfinishedEntry::create("Zed O'Hara", "RuneLite", std::nullopt);
    const UnfinishedEntry again = UnfinishedEntry::create("Bob", "Jagex", std::string("RuneLite"));
    const UnfinishedEntry rename = UnfinishedEntry::rename("Bank Mule", "\xD8\xB3 Mule");
    for (const auto& e : {create, again, rename, create}) ASSERT_TRUE(record.add(e));
    EXPECT_EQ(record.entries(), (Entries{create, again, rename}));
    EXPECT_EQ(test::read_text(record.path()),
              "[\n  {\n    \"create\": \"Zed O'Hara\",\n    \"type\": \"RuneLite\",\n    \"previous_type\": null\n  },\n"
              "  {\n    \"create\": \"Bob\",\n    \"type\": \"Jagex\",\n    \"previous_type\": \"RuneLite\"\n  },\n"
              "  {\n    \"rename\": \"Bank Mule\",\n    \"to\": \"\\u0633 Mule\"\n  }\n]");
    // The creation becomes its set-up in its place.
    ASSERT_TRUE(record.replace(create, UnfinishedEntry::setup("Zed O'Hara")));
    EXPECT_EQ(record.entries(), (Entries{UnfinishedEntry::setup("Zed O'Hara"), again, rename}));
    EXPECT_EQ(record.recorded(), std::vector<std::string>{"Zed O'Hara"});
    ASSERT_TRUE(record.drop(rename));
    ASSERT_TRUE(record.drop(rename));  // gone already: nothing to do
    EXPECT_EQ(UnfinishedSetups(dir.str()).entries(), (Entries{UnfinishedEntry::setup("Zed O'Hara"), again}));
}

TEST(UnfinishedWork, ARecordThatCannotBeWrittenSaysWhy) {
    test::TempDir dir;
    UnfinishedSetups record(dir.str());
    fs::create_directories(fs::path(record.path()) / "in the way");
    const Status s = record.add(UnfinishedEntry::create("Zed", "Jagex", std::nullopt));
    ASSERT_FALSE(s);
    EXPECT_NE(s.error().find(record.path()), std::string::npos) << s.error();
}

// At start a damaged record is said so in the log and kept as a numbered
// copy; the entries it still shows stay recorded.
TEST(UnfinishedWork, ADamagedRecordAtStartIsKeptAsideWithALogLine) {
    struct Case {
        const char* what;
        std::string text;
        const char* why;
        Entries kept;
    } cases[] = {
        {"garbage", "[\"prov5\", {\"create\": ", "it is not a list of unfinished work", {}},
        {"an odd item", "[\"prov5\", 7]", "it is not a list of unfinished work", {UnfinishedEntry::setup("prov5")}},
        {"too large", "[\"" + std::string(kStoreSizeLimit, 'x') + "\"]", "it is larger than 16 MiB", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        UnfinishedSetups record(dir.str());
        test::write_text(record.path(), c.text);
        const std::optional<std::string> line = record.set_aside_damaged();
        ASSERT_TRUE(line);
        EXPECT_EQ(*line, "[WARN] " + record.path() + " was damaged (" + c.why + "); " +
                             std::to_string(c.kept.size()) +
                             " unfinished account changes could still be read from it. It is kept as " +
                             record.path() + ".damaged\n");
        EXPECT_EQ(test::read_text(record.path() + ".damaged"), c.text);
        EXPECT_EQ(record.entries(), c.kept);
        EXPECT_EQ(record.set_aside_damaged(), std::nullopt);  // sound now
    }
    test::TempDir dir;
    EXPECT_EQ(UnfinishedSetups(dir.str()).set_aside_damaged(), std::nullopt);  // none yet
}

}  // namespace
}  // namespace zorv
