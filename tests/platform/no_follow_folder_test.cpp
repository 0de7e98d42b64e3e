// Folders and files under a trusted folder, reached without following links.
#include "platform/no_follow_folder.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::write_text;

TEST(NoFollowFolder, MakesTheFoldersAndReadsWritesAndCopiesInTheLast) {
    test::TempDir base;
    write_text(base.path() / "pkg.properties", "#packaged\n");
    fs::last_write_time(base.path() / "pkg.properties", fs::file_time_type::clock::now() - std::chrono::hours(5));
    auto opened = NoFollowFolder::open(base.path(), "C:\\Users", {"Zed", ".runelite", "profiles2"}, true);
    ASSERT_TRUE(opened) << opened.error();
    NoFollowFolder& dir = **opened;
    EXPECT_EQ(dir.shown(), "C:\\Users\\Zed\\.runelite\\profiles2");
    const fs::path real = base.path() / "Zed" / ".runelite" / "profiles2";
    EXPECT_EQ(dir.holds("profiles.json").value_or(true), false);
    ASSERT_TRUE(dir.write("profiles.json", "{}"));
    ASSERT_TRUE(dir.write("profiles.json", "{\"profiles\": []}"));
    EXPECT_EQ(read_text(real / "profiles.json"), "{\"profiles\": []}");
    EXPECT_EQ(dir.read("profiles.json", 100).value_or(""), "{\"profiles\": []}");
    EXPECT_FALSE(dir.read("profiles.json", 3));  // larger than asked for
    ASSERT_TRUE(dir.copy_in(base.path() / "pkg.properties", "default.properties"));
    EXPECT_EQ(read_text(real / "default.properties"), "#packaged\n");
    EXPECT_EQ(fs::last_write_time(real / "default.properties"), fs::last_write_time(base.path() / "pkg.properties"));
    EXPECT_EQ(dir.keep_numbered_copy("profiles.json", ".bak").value_or(""), "profiles.json.bak");
    EXPECT_EQ(dir.keep_numbered_copy("profiles.json", ".bak").value_or(""), "profiles.json.bak.2");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(real)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"default.properties", "profiles.json", "profiles.json.bak",
                                               "profiles.json.bak.2"}));  // no temporary file left
    EXPECT_FALSE(NoFollowFolder::open(base.path(), "C:\\Users", {"Al", "x"}, false));  // not made
    EXPECT_FALSE(fs::exists(base.path() / "Al"));
}

TEST(NoFollowFolder, ALinkIsNamedAndNothingGoesThroughIt) {
    test::TempDir base, outside;
    write_text(outside.path() / "secret", "outside");
    fs::create_directories(base.path() / "Zed" / "d");
    fs::create_directory_symlink(outside.path(), base.path() / "Zed" / "linked");
    auto through = NoFollowFolder::open(base.path(), "C:\\Users", {"Zed", "linked", "deeper"}, true);
    ASSERT_FALSE(through);
    EXPECT_EQ(through.error(), "C:\\Users\\Zed\\linked is a link");
    EXPECT_TRUE(is_link_refusal(through.error()));
    EXPECT_FALSE(fs::exists(outside.path() / "deeper"));

    fs::create_symlink(outside.path() / "secret", base.path() / "Zed" / "d" / "f");
    auto opened = NoFollowFolder::open(base.path(), "C:\\Users", {"Zed", "d"}, false);
    ASSERT_TRUE(opened) << opened.error();
    NoFollowFolder& dir = **opened;
    const std::string refusal = "C:\\Users\\Zed\\d\\f is a link";
    EXPECT_EQ(dir.holds("f").error(), refusal);
    EXPECT_EQ(dir.read("f", 100).error(), refusal);
    EXPECT_EQ(dir.write("f", "x").error(), refusal);
    EXPECT_EQ(dir.copy_in(base.path() / "none", "f").error().empty(), false);
    EXPECT_EQ(dir.keep_numbered_copy("f", ".bak").error(), refusal);
    EXPECT_EQ(read_text(outside.path() / "secret"), "outside");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(base.path() / "Zed" / "d" / "f")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(base.path() / "Zed" / "d" / "f.bak")));
}

}  // namespace
}  // namespace zorv
