/*
 * Checks where the program looks for its files and how it reads its install settings. Packaged
 * files are searched for in an ordered list of folders, resources are joined to one folder, and
 * the data folder comes from APPDATA. Tests that need folders make them under a temporary
 * directory. Those that change APPDATA restore it, because the environment belongs to the whole
 * process.
 */
#include "shell/app_paths.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "accounts/account_types.h"
#include "platform/utf8_path.h"
#include "support/temp_dir.h"

namespace zorv {
namespace {

using test::TempDir;
using test::write_text;

struct Dirs {
    TempDir tmp;
    PackageDirs dirs;
    Dirs() {
        for (const char* d : {"bundle", "exe", "code", "cwd", "appdata"}) std::filesystem::create_directories(tmp / d);
        // The values follow the member order of PackageDirs. All are strings, so two swapped
        // entries would still compile and only change the search order.
        dirs = {(tmp / "bundle").string(), (tmp / "exe").string(), (tmp / "code").string(), (tmp / "cwd").string(),
                (tmp / "appdata").string()};
    }
};

TEST(PackagedFileLookup, TriesTheFoldersInOrder) {
    Dirs d;
    // Present in every folder but the bundle: the executable's folder wins.
    for (const char* dir : {"exe", "code", "cwd", "appdata"}) write_text(d.tmp / dir / "a.txt", dir);
    EXPECT_EQ(_find_packaged_file(d.dirs, "a.txt"), (d.tmp / "exe" / "a.txt").string());
    write_text(d.tmp / "bundle" / "a.txt", "b");
    EXPECT_EQ(_find_packaged_file(d.dirs, "a.txt"), (d.tmp / "bundle" / "a.txt").string());
    // Only in APPDATA_DIR: the last folder tried.
    write_text(d.tmp / "appdata" / "only.txt", "x");
    EXPECT_EQ(_find_packaged_file(d.dirs, "only.txt"), (d.tmp / "appdata" / "only.txt").string());
    // A file found nowhere gives an empty string, not an exception.
    EXPECT_EQ(_find_packaged_file(d.dirs, "nowhere.txt"), "");
}

TEST(PackagedFileLookup, SkipsEmptyEntriesAndDirectoriesOfThatName) {
    Dirs d;
    // An empty entry has to be skipped, not joined with the name.
    d.dirs.bundle_dir.clear();  // not a bundle
    // The "exe" folder comes before "cwd", so a check for mere existence would stop at this
    // directory.
    std::filesystem::create_directories(d.tmp / "exe" / "dinkimports.txt");
    write_text(d.tmp / "cwd" / "dinkimports.txt", "x");
    EXPECT_EQ(_find_packaged_file(d.dirs, "dinkimports.txt"), (d.tmp / "cwd" / "dinkimports.txt").string());
}

TEST(ResourcePath, JoinsTheWorkingFolderUnlessBundled) {
    Dirs d;
    // No such file was created: the path is joined without checking that it exists.
    EXPECT_EQ(resource_path(d.dirs, "header_icon.png"), (d.tmp / "bundle" / "header_icon.png").string());
    d.dirs.bundle_dir.clear();
    EXPECT_EQ(resource_path(d.dirs, "header_icon.png"), (d.tmp / "cwd" / "header_icon.png").string());
}

TEST(AppdataDir, FallsBackToTheWorkingFolder) {
    const char* old = std::getenv("APPDATA");
    // The value is copied before setenv, which may invalidate the pointer from getenv. Afterwards
    // the pointer only tells whether the variable was set.
    std::string saved = old ? old : "";
    setenv("APPDATA", "/x/Roaming", 1);
    EXPECT_EQ(appdata_dir_from_env(), "/x/Roaming/ZorvLauncher");
    // A variable that is set but empty counts the same as one that is unset.
    setenv("APPDATA", "", 1);
    EXPECT_EQ(appdata_dir_from_env(), "./ZorvLauncher");
    unsetenv("APPDATA");
    EXPECT_EQ(appdata_dir_from_env(), "./ZorvLauncher");
    if (old) setenv("APPDATA", saved.c_str(), 1);
}

TEST(Utf8Paths, ArabicFoldersKeepTheirNames) {
    TempDir tmp;
    const std::string arabic = "\xD9\x85\xD8\xB3\xD8\xAA\xD8\xAE\xD8\xAF\xD9\x85";  // a user name
    const std::string roaming = tmp.str() + "/" + arabic + "/AppData/Roaming";
    const char* old = std::getenv("APPDATA");
    std::string saved = old ? old : "";
    setenv("APPDATA", roaming.c_str(), 1);
    // The folder is read while APPDATA holds the test value, and the variable is restored before
    // the checks below.
    const std::string dir = appdata_dir_from_env();
    if (old) setenv("APPDATA", saved.c_str(), 1);
    else unsetenv("APPDATA");
    EXPECT_EQ(dir, roaming + "/ZorvLauncher");
    EXPECT_EQ(path_to_utf8(path_from_utf8(dir)), dir);

    AccountTypeStore store(dir);
    // The test itself creates none of the folders in this path, and the lookup below must still
    // find the saved file there.
    store.save_account_type(arabic, "RuneLite");
    EXPECT_EQ(store.get_account_type(arabic), "RuneLite");
    PackageDirs d{"", "", "", "", dir};
    EXPECT_EQ(_find_packaged_file(d, "accounts_types.json"), dir + "/accounts_types.json");
}

TEST(InstallSettings, ReadsTheThreeSettingsAndToleratesDamage) {
    // The number 5 has the wrong type for a link, so that setting alone becomes empty and the
    // others are still read.
    auto s = parse_install_settings(
        R"({"community_link_1": "https://discord.gg/a", "community_link_2": 5, "webhook_url": "https://h/x"})");
    EXPECT_EQ(s.community_link_1, "https://discord.gg/a");
    EXPECT_EQ(s.community_link_2, "");
    EXPECT_EQ(s.webhook_url, "https://h/x");
    auto bad = parse_install_settings("{oops");
    EXPECT_EQ(bad.community_link_1, "");
    EXPECT_EQ(bad.webhook_url, "");
}

}  // namespace
}  // namespace zorv
