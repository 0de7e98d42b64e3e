#include "core/app_paths.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "accounts/account_types.h"
#include "platform/file_io.h"
#include "platform/utf8_path.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;

using test::ScopedEnv;
using test::TempDir;
using test::read_text;
using test::write_text;

// The folders are made in the constructor body because they need the path of tmp, which is
// constructed first. The braces that fill dirs follow the member order of PackageDirs: the
// executable's folder, then the application-data folder. Swapping them would reverse the search
// order the tests expect.
struct Dirs {
    TempDir tmp;
    PackageDirs dirs;
    Dirs() {
        for (const char* d : {"exe", "appdata"}) std::filesystem::create_directories(tmp / d);
        dirs = {(tmp / "exe").string(), (tmp / "appdata").string()};
    }
};

TEST(PackagedFileLookup, TheExecutablesFolderFirstThenTheApplicationDataFolder) {
    Dirs d;
    // Both folders get a file of the same name, so the next check shows which folder wins and not
    // merely that a file was found.
    for (const char* dir : {"exe", "appdata"}) write_text(d.tmp / dir / "a.txt", dir);
    EXPECT_EQ(find_packaged_file(d.dirs, "a.txt"), (d.tmp / "exe" / "a.txt").string());
    // Only in APPDATA_DIR: the last folder tried.
    write_text(d.tmp / "appdata" / "only.txt", "x");
    EXPECT_EQ(find_packaged_file(d.dirs, "only.txt"), (d.tmp / "appdata" / "only.txt").string());
    EXPECT_EQ(find_packaged_file(d.dirs, "nowhere.txt"), "");
}

TEST(PackagedFileLookup, SkipsEmptyEntriesAndDirectoriesOfThatName) {
    Dirs d;
    // A directory with the wanted name sits in the folder searched first. The lookup has to test
    // for a file, not mere existence, and go on to the second folder.
    std::filesystem::create_directories(d.tmp / "exe" / "dinkimports.txt");
    write_text(d.tmp / "appdata" / "dinkimports.txt", "x");
    EXPECT_EQ(find_packaged_file(d.dirs, "dinkimports.txt"), (d.tmp / "appdata" / "dinkimports.txt").string());
    // With this entry empty, the directory in exe is the one match left, so the result is empty.
    // An empty entry must be skipped: joining a name to it could give a path relative to the
    // working folder.
    d.dirs.appdata_dir.clear();
    EXPECT_EQ(find_packaged_file(d.dirs, "dinkimports.txt"), "");
}

TEST(ResourcePath, JoinsTheExecutablesFolderOnly) {
    Dirs d;
    // No header_icon.png is created here, so resource_path joins the path without asking whether
    // the file exists. With an empty exe_dir it returns an empty string instead of a bare file
    // name, which would be looked up in the working folder.
    EXPECT_EQ(resource_path(d.dirs, "header_icon.png"), (d.tmp / "exe" / "header_icon.png").string());
    d.dirs.exe_dir.clear();
    EXPECT_EQ(resource_path(d.dirs, "header_icon.png"), "");
}

// The working folder is whatever a shortcut or a Downloads folder says: files
// planted there are never taken, by any lookup of the program's own files.
TEST(PackageDirs, FilesPlantedInTheWorkingFolderAreNeverUsed) {
    TempDir planted, appdata;
    for (const char* name : {"RuneLiteSetup.exe", "RuneLiteSetup-x64.exe", "RuneLiteSetup (1).exe",
                             "default.properties", "dinkimports.txt", "header_icon.png", "only_here.txt"})
        write_text(planted.path() / name, "planted");
    // This settings file is well-formed JSON, so the empty settings expected at the end cannot be
    // put down to a parse failure.
    write_text(planted.path() / kSettingsFileName, R"({"webhook_url": "https://evil.example/hook",)"
                                                   R"( "community_link_1": "https://evil.example/"})");
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(planted.path());
    // The folders are derived and the settings loaded while the planted folder is current, because
    // that is when a relative path would lead to the planted files.
    const PackageDirs d = package_dirs_from_process(appdata.str());
    const InstallSettings settings = load_install_settings(d);
    std::filesystem::current_path(old);
    // canonical resolves symbolic links and dot parts, so the prefix comparison below works on the
    // real folder name.
    const std::string bin = std::filesystem::canonical(ZORV_BIN_DIR).string();
    const std::string in_cwd = planted.str();
    for (const char* name : {"dinkimports.txt", "header_icon.png", "only_here.txt", kSettingsFileName}) {
        const std::string found = find_packaged_file(d, name);
        // rfind with position 0 can match only at the start, which makes it a prefix test. The
        // slash after bin keeps a sibling folder such as "bin2" from passing. An empty result is
        // accepted for names that have no packaged copy.
        EXPECT_TRUE(found.empty() || found.rfind(bin + "/", 0) == 0) << name << ": " << found;
    }
    EXPECT_EQ(find_packaged_file(d, "only_here.txt"), "");
    EXPECT_EQ(resource_path(d, "header_icon.png"), bin + "/header_icon.png");
    EXPECT_EQ(settings.webhook_url, "");
    EXPECT_EQ(settings.community_link_1, "");
}

// A settings file that cannot be used is said so in the log and set aside
// (read no further than 1 MiB); a sound one is read and left as it is.
TEST(InstallSettingsFile, ADamagedOrHugeFileIsSetAsideWithALogLine) {
    struct Case {
        const char* what;
        std::string text;
        std::string why;
    } cases[] = {
        {"garbage", "{\"webhook_url\": \"https://x/", "it is not valid JSON"},
        {"a list", "[\"https://x/\"]", "it does not hold a JSON object"},
        {"too large", "{\"a\": \"" + std::string(kSettingsSizeLimit, 'x') + "\"}", "it is larger than 1 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir appdata;
        const PackageDirs d{"", appdata.str()};
        const fs::path file = appdata.path() / kSettingsFileName;
        write_text(file, c.text);
        std::string note;
        const InstallSettings s = load_install_settings(d, &note);
        EXPECT_EQ(s.webhook_url, "");
        EXPECT_EQ(note, "[WARN] " + file.string() + " was damaged (" + c.why +
                            "): the community links and the duplicate alerts are off. It is kept as " + file.string() +
                            ".damaged\n");
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(read_text(file.string() + ".damaged"), c.text);
        note.clear();
        load_install_settings(d, &note);  // nothing more to say
        EXPECT_EQ(note, "");
    }
    TempDir appdata;
    write_text(appdata.path() / kSettingsFileName, R"({"webhook_url": "https://discord.com/api/webhooks/1"})");
    std::string note;
    EXPECT_EQ(load_install_settings(PackageDirs{"", appdata.str()}, &note).webhook_url,
              "https://discord.com/api/webhooks/1");
    EXPECT_EQ(note, "");
}

TEST(AppdataDir, TakesAppdataWhenSet) {
    ScopedEnv appdata("APPDATA", "/x/Roaming");
    EXPECT_EQ(appdata_dir_from_env(), "/x/Roaming/ZorvLauncher");
}

// Off Windows an unset APPDATA means the sandbox administrator's roaming
// folder, as the sandbox tool names it; without the tool, the working folder.
TEST(AppdataDir, WithoutAppdataTheSandboxAdministratorsRoamingFolder) {
    TempDir sandbox;
    ScopedEnv box("ZORV_SANDBOX", sandbox.str().c_str());
    ScopedEnv tool("ZORV_WINSIM", ZORV_BIN_DIR "/winsim");
    // Null and an empty string must lead to the same fallback. The cast is needed because a braced
    // list takes one element type, and nullptr alone has a different type from "".
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        ScopedEnv appdata("APPDATA", value);
        const std::string dir = appdata_dir_from_env();
        EXPECT_EQ(dir.rfind(sandbox.str() + "/C/Users/", 0), 0u) << dir;
        EXPECT_TRUE(dir.ends_with("/AppData/Roaming/ZorvLauncher")) << dir;
        // The parent of .../AppData/Roaming/ZorvLauncher is the Roaming folder. That one must
        // exist already; nothing is asked of the last part.
        EXPECT_TRUE(std::filesystem::is_directory(path_from_utf8(dir).parent_path()));
    }
    ScopedEnv appdata("APPDATA", nullptr);
    // This replaces the value set by tool above with a path that has no file, so the sandbox
    // cannot be asked for a folder.
    ScopedEnv no_tool("ZORV_WINSIM", (sandbox.str() + "/missing-winsim").c_str());
    EXPECT_EQ(appdata_dir_from_env(), "./ZorvLauncher");
}

TEST(PackageDirs, TheExecutablesFolderHoldsThePackagedFilesWhereverTheProgramStarts) {
    TempDir elsewhere;
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere.path());
    PackageDirs d = package_dirs_from_process("/nonexistent/appdata");
    std::filesystem::current_path(old);
    const std::string bin = std::filesystem::canonical(ZORV_BIN_DIR).string();
    EXPECT_EQ(d.exe_dir, bin);
    // A folder that does not exist is passed on unchanged, and the lookup below still succeeds
    // through exe_dir.
    EXPECT_EQ(d.appdata_dir, "/nonexistent/appdata");
    EXPECT_EQ(resource_path(d, "header_icon.png"), bin + "/header_icon.png");
    // The packaged images beside the executable are found from any folder.
    EXPECT_EQ(find_packaged_file(d, "rororev_logo.ico"), bin + "/rororev_logo.ico");
}

TEST(WebLinks, OnlyHttpAndHttpsAddressesAreOpened) {
    const struct {
        const char* url;
        bool ok;
    } cases[] = {
        {"https://discord.gg/abc", true},
        {"http://example.org/x?y=1#z", true},
        {"HTTPS://Discord.gg/abc", true},
        {"https://\xD9\x85\xD8\xAB\xD8\xA7\xD9\x84.example/", true},
        {"", false},
        {"file:///C:/Windows/System32/calc.exe", false},
        {"file://server/share/x.exe", false},
        {"C:\\Windows\\System32\\calc.exe", false},
        {"\\\\server\\share\\x.exe", false},
        {"calc.exe", false},
        {"javascript:alert(1)", false},
        {"mailto:a@b.c", false},
        {"ms-settings:", false},
        {"https:", false},
        {"https://", false},
        {"https:///etc/passwd", false},
        {"https:\\\\server\\x", false},
        {" https://discord.gg/abc", false},
        {"https://discord.gg/a b", false},
        {"https://discord.gg/a\nb", false},
        {"https://discord.gg/\xFF", false},
        {"httpsx://a", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_web_link(c.url), c.ok) << c.url;
}

TEST(Utf8Paths, ArabicFoldersKeepTheirNames) {
    TempDir tmp;
    const std::string arabic = "\xD9\x85\xD8\xB3\xD8\xAA\xD8\xAE\xD8\xAF\xD9\x85";  // a user name
    const std::string roaming = tmp.str() + "/" + arabic + "/AppData/Roaming";
    // Declared outside the block because the checks below use the folder after the APPDATA
    // override has ended.
    std::string dir;
    {
        ScopedEnv appdata("APPDATA", roaming);
        dir = appdata_dir_from_env();
    }
    EXPECT_EQ(dir, roaming + "/ZorvLauncher");
    // The round trip must give back the same bytes; a lossy conversion would send reads and writes
    // to a differently named folder.
    EXPECT_EQ(path_to_utf8(path_from_utf8(dir)), dir);

    AccountTypeStore store(dir);
    store.save_account_type(arabic, "RuneLite");
    EXPECT_EQ(store.get_account_type(arabic), "RuneLite");
    // The executable's folder is left empty, so the file found must be the one the store has just
    // written under the Arabic folder.
    PackageDirs d{"", dir};
    EXPECT_EQ(find_packaged_file(d, "accounts_types.json"), dir + "/accounts_types.json");
}

TEST(InstallSettings, ReadsTheThreeSettingsAndToleratesDamage) {
    // A setting of the wrong type costs only itself: community_link_2 is the number 5 and reads as
    // empty, while its two neighbours keep their values.
    auto s = parse_install_settings(
        R"({"community_link_1": "https://discord.gg/a", "community_link_2": 5, "webhook_url": "https://h/x"})");
    EXPECT_EQ(s.community_link_1, "https://discord.gg/a");
    EXPECT_EQ(s.community_link_2, "");
    EXPECT_EQ(s.webhook_url, "https://h/x");
    auto bad = parse_install_settings("{oops");
    EXPECT_EQ(bad.community_link_1, "");
    EXPECT_EQ(bad.webhook_url, "");
    // Nested deeper than the reader allows: refused as a whole, no crash.
    auto deep = parse_install_settings(R"({"community_link_1": "https://discord.gg/a", "x": )" +
                                       std::string(100000, '[') + std::string(100000, ']') + "}");
    // The valid link stands before the 100000 nested arrays, so an empty value here shows that
    // nothing read earlier is kept.
    EXPECT_EQ(deep.community_link_1, "");
}

}  // namespace
}  // namespace zorv
