#include "platform/file_io.h"

#include <algorithm>
#include <chrono>

#include <gtest/gtest.h>

#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::TempDir;
using test::write_text;

// Sorted because directory_iterator gives entries in no fixed order. It doesn't descend into
// subfolders, and it throws if the folder doesn't exist.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(SaveFileAtomically, ReplacesTheFileAndLeavesNoTemporaryFile) {
    TempDir dir;
    const fs::path f = dir / "store.json";
    ASSERT_TRUE(save_file_atomically(f, "first").ok());
    ASSERT_TRUE(save_file_atomically(f, std::string("second\0with a zero", 18)).ok());
    EXPECT_EQ(read_text(f), std::string("second\0with a zero", 18));
    ASSERT_TRUE(save_file_atomically(f, "").ok());
    EXPECT_EQ(read_text(f), "");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"store.json"});
}

// Each failure gives the system's reason, leaves the old file as it was and
// no temporary file behind; cannot_write_text names the file (not the
// temporary one) with it.
TEST(SaveFileAtomically, FailuresGiveTheReason) {
    TempDir dir;
    const fs::path missing = dir / "no such folder" / "store.json";
    const Status no_folder = save_file_atomically(missing, "x");
    EXPECT_EQ(no_folder.error(), "No such file or directory");
    EXPECT_EQ(cannot_write_text(missing, no_folder.error()),
              "cannot write " + missing.string() + ": No such file or directory");

    // The rename fails: a folder with content stands where the file goes.
    const fs::path taken = dir / "taken.json";
    write_text(taken / "inside", "kept");
    const Status in_the_way = save_file_atomically(taken, "x");
    EXPECT_FALSE(in_the_way.ok());
    EXPECT_FALSE(in_the_way.error().empty());
    EXPECT_EQ(read_text(taken / "inside"), "kept");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"taken.json"});
}

// A write that stops half-way (here the process's file size limit, as a
// full disk would) fails and leaves the old file whole.
TEST(SaveFileAtomically, AWriteThatStopsHalfWayLeavesTheOldFile) {
    TempDir dir;
    const fs::path f = dir / "shortkeys.json";
    ASSERT_TRUE(save_file_atomically(f, "the old content").ok());
    test::FileSizeLimit full(4096);
    ASSERT_TRUE(full.ok());
    const Status saved = save_file_atomically(f, std::string(100000, 'x'));
    full.lift();
    EXPECT_EQ(saved.error(), "File too large");
    EXPECT_EQ(read_text(f), "the old content");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"shortkeys.json"});
}

TEST(SaveCopyAtomically, CopiesWithTheSourceTimeAndLeavesTheTargetOnFailure) {
    TempDir dir;
    write_text(dir / "src", "payload");
    const auto when = fs::file_time_type::clock::now() - std::chrono::hours(48);
    fs::last_write_time(dir / "src", when);
    ASSERT_TRUE(save_copy_atomically(dir / "src", dir / "dst").ok());
    EXPECT_EQ(read_text(dir / "dst"), "payload");
    EXPECT_EQ(fs::last_write_time(dir / "dst"), when);
    const Status absent = save_copy_atomically(dir / "absent", dir / "dst");
    EXPECT_NE(absent.error().find("cannot copy " + (dir / "absent").string()), std::string::npos) << absent.error();
    EXPECT_EQ(read_text(dir / "dst"), "payload");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"dst", "src"}));
}

TEST(ReadFileWithin, ReadsUpToTheLimitAndNoFurther) {
    TempDir dir;
    write_text(dir / "four", "abcd");
    struct Case {
        const char* file;
        std::size_t limit;
        FileRead want;
    } cases[] = {{"four", 4, FileRead::Ok},
                 {"four", 3, FileRead::TooLarge},
                 {"none", 4, FileRead::Missing},
                 {".", 4, FileRead::Unreadable}};
    for (const Case& c : cases) {
        std::string out = "kept";
        EXPECT_EQ(read_file_within(dir / c.file, c.limit, out), c.want) << c.file << " " << c.limit;
        EXPECT_EQ(out, c.want == FileRead::Ok ? "abcd" : "kept") << c.file << " " << c.limit;
    }
    EXPECT_EQ(file_read_problem(FileRead::TooLarge, kSettingsSizeLimit), "it is larger than 1 MiB");
    EXPECT_EQ(file_read_problem(FileRead::TooLarge, 100), "it is larger than 100 bytes");
}

// A damaged file set aside keeps every byte under the first free numbered
// name; a link is moved as the link, and an earlier copy is never replaced.
TEST(MoveToNumberedCopy, TakesTheFirstFreeNameAndMovesLinksAsLinks) {
    TempDir dir;
    const fs::path f = dir / "s.json";
    write_text(dir / "s.json.damaged", "first");
    write_text(f, "second");
    EXPECT_EQ(move_to_numbered_copy(f, ".damaged"), fs::path(dir / "s.json.damaged.2"));
    EXPECT_FALSE(fs::exists(f));
    EXPECT_EQ(read_text(dir / "s.json.damaged"), "first");
    EXPECT_EQ(read_text(dir / "s.json.damaged.2"), "second");

    write_text(dir / "outside", "secret");
    fs::create_symlink(dir / "outside", f);
    EXPECT_EQ(move_to_numbered_copy(f, ".damaged"), fs::path(dir / "s.json.damaged.3"));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "s.json.damaged.3")));
    EXPECT_EQ(read_text(dir / "outside"), "secret");
    EXPECT_THROW(move_to_numbered_copy(dir / "none", ".damaged"), std::runtime_error);
}

TEST(KeepNumberedCopy, CopiesALinkAsTheLinkAndNothingFromWhereItLeads) {
    TempDir dir;
    write_text(dir / "outside", "secret");
    fs::create_symlink(dir / "outside", dir / "s.json");
    const fs::path copy = keep_numbered_copy(dir / "s.json", ".bak");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(copy)));
    EXPECT_EQ(fs::read_symlink(copy), dir / "outside");
}

TEST(AtomicTempName, OnlyTheWritersOwnForm) {
    // A name matches when it has something before ".tmp-" and then at least one digit, with digits
    // up to the end. So ".tmp-5" fails for its empty front and "a.tmp-1.txt" for what follows the
    // digit.
    const std::pair<const char*, bool> cases[] = {
        {"shortkeys.json.tmp-123", true},
        {"accounts_types.json.tmp-4294967295", true},
        {"a.tmp-0", true},
        {"shortkeys.json.tmp-", false},
        {"shortkeys.json.tmp-12a", false},
        {".tmp-5", false},
        {"notes.tmp", false},
        {"a.tmp-1.txt", false},
        {"shortkeys.json", false},
        {"shortkeys.json.bad", false},
    };
    for (const auto& [name, ours] : cases) EXPECT_EQ(is_atomic_temp_name(name), ours) << name;
}

TEST(RemoveStaleTempFiles, RemovesOnlyOurTemporaryFiles) {
    TempDir dir;
    TempDir outside;
    const fs::path app = dir / "ZorvLauncher";
    write_text(app / "accounts_types.json", "{}");
    write_text(app / "accounts_types.json.tmp-11", "half");
    write_text(app / "addons" / "shortkeys.json", "{}");
    write_text(app / "addons" / "shortkeys.json.tmp-22", "");
    write_text(app / "addons" / "shortkeys.json.bad", "kept");
    write_text(app / "addons" / "mine.tmp-x", "not ours");
    write_text(app / "rl_sticky" / "skiller01.json.tmp-33", "{");
    write_text(app / "a" / "b" / "c.json.tmp-44", "two levels down");
    // Three folders below app, one more than the search goes; its neighbour in a/b is still within
    // reach.
    write_text(app / "a" / "b" / "c" / "deep.json.tmp-55", "too deep");
    fs::create_directories(app / "folder.json.tmp-66");
    write_text(outside / "elsewhere.json.tmp-77", "behind a link");
    fs::create_directory_symlink(outside.path(), app / "link");
    fs::create_symlink(outside / "elsewhere.json.tmp-77", app / "linked.json.tmp-88");

    // The four are tmp-11, tmp-22, tmp-33 and tmp-44. The rest stay: tmp-55 is too deep, tmp-66 is
    // a folder, tmp-77 is reachable just through a link, and tmp-88 is itself a link.
    EXPECT_EQ(remove_stale_temp_files(app), 4);
    EXPECT_EQ(names_in(app / "addons"), (std::vector<std::string>{"mine.tmp-x", "shortkeys.json", "shortkeys.json.bad"}));
    // Also shows that the emptied folder itself stays, since names_in would throw without it.
    EXPECT_TRUE(names_in(app / "rl_sticky").empty());
    EXPECT_TRUE(fs::exists(app / "accounts_types.json"));
    EXPECT_FALSE(fs::exists(app / "accounts_types.json.tmp-11"));
    EXPECT_FALSE(fs::exists(app / "a" / "b" / "c.json.tmp-44"));
    EXPECT_TRUE(fs::exists(app / "a" / "b" / "c" / "deep.json.tmp-55"));
    EXPECT_TRUE(fs::is_directory(app / "folder.json.tmp-66"));
    EXPECT_EQ(read_text(outside / "elsewhere.json.tmp-77"), "behind a link");
    EXPECT_TRUE(fs::is_symlink(app / "linked.json.tmp-88")) << "our writers make no links";
    EXPECT_EQ(remove_stale_temp_files(dir / "missing"), 0);
}

}  // namespace
}  // namespace zorv
