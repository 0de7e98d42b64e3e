#include "addons/shortkeys_config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/deep_json.h"
#include "support/temp_dir.h"

namespace zorv {
namespace {

using test::read_text;
using test::TempDir;
using test::write_text;

// Builds the item-list form, without a profiles member: items_file(2) holds the triggers t0 and
// t1, both replaced by r. The triggers are distinct and not blank, so none gives the loader a
// reason to skip it.
std::string items_file(int usable) {
    ojson items = ojson::array();
    for (int i = 0; i < usable; ++i) items.push_back({{"trigger", "t" + std::to_string(i)}, {"replace", "r"}});
    return ojson{{"items", items}}.dump();
}

// The same rows as a profile stores them: expansions(2) is [["t0","r"],["t1","r"]]. Set against
// items_file(60), expansions(50) shows both how many rows survive and which ones.
std::string expansions(int n) {
    ojson list = ojson::array();
    for (int i = 0; i < n; ++i) list.push_back(ojson::array({"t" + std::to_string(i), "r"}));
    return list.dump();
}

// Both arguments are pasted in as raw JSON, so callers pass the bare words true and false; a
// quoted value would end up as a JSON string.
std::string with_default_set(const std::string& enabled, const std::string& boundary) {
    return R"({"active":"default","profiles":{"default":[["//","rodero"]]},"enabled":)" + enabled +
           R"(,"boundary_mode":)" + boundary + "}";
}

const std::string kDefaultCompact = with_default_set("true", "false");

// File content -> configuration that loading yields (member order counts),
// and whether the file counts as unusable (kept as .bad when the window opens).
struct LoadCase {
    const char* what;
    std::string file;
    std::string expected;
    bool unusable;
};

class LoadTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadTest, Normalises) {
    const LoadCase& c = GetParam();
    TempDir dir;
    write_text(dir / "addons" / "shortkeys.json", c.file);
    const LoadResult r = load_shortkeys_checked(dir.str()).value();
    EXPECT_EQ(r.data, ojson::parse(c.expected)) << c.what << "\n got: " << r.data.dump();
    EXPECT_EQ(r.unusable, c.unusable) << c.what;
    EXPECT_EQ(read_text(dir / "addons" / "shortkeys.json"), c.file) << "loading never writes";
}

std::vector<LoadCase> load_cases() {
    std::vector<LoadCase> cases = {
        {"empty profiles object", R"({"active":"x","profiles":{}})", kDefaultCompact, false},
        {"active names no profile: first in file order",
         R"({"active":"zzz","profiles":{"b":[["x","y"]],"a":[]}})",
         R"({"active":"b","profiles":{"b":[["x","y"]],"a":[]},"enabled":true,"boundary_mode":false})", false},
        {"active with spaces around it", R"({"active":" \ta  ","profiles":{"b":[],"a":[]}})",
         R"({"active":"a","profiles":{"b":[],"a":[]},"enabled":true,"boundary_mode":false})", false},
        {"active missing", R"({"profiles":{"b":[],"a":[]}})",
         R"({"active":"b","profiles":{"b":[],"a":[]},"enabled":true,"boundary_mode":false})", false},
        {"active false-like but not text", R"({"active":0,"profiles":{"p":[]}})",
         R"({"active":"p","profiles":{"p":[]},"enabled":true,"boundary_mode":false})", false},
        {"profiles that are no list load empty, others untouched",
         R"({"active":"c","profiles":{"a":"text","b":{"k":1},"c":[["t","r"],"odd"]}})",
         R"({"active":"c","profiles":{"a":[],"b":[],"c":[["t","r"],"odd"]},"enabled":true,"boundary_mode":false})",
         false},
        {"80 expansions stay 80", R"({"profiles":{"p":)" + expansions(80) + "}}",
         R"({"active":"p","profiles":{"p":)" + expansions(80) + R"(},"enabled":true,"boundary_mode":false})", false},
        {"other members kept as they are, after the known ones",
         R"({"boundary_mode":1,"x":2,"profiles":{"p":[]},"off_in":["Notepad.EXE",3],"active":"p","y":{"z":[null]}})",
         R"({"active":"p","profiles":{"p":[]},"enabled":true,"boundary_mode":true,"x":2,"off_in":["Notepad.EXE",3],"y":{"z":[null]}})",
         false},
        {"an item list keeps its other members too", R"({"items":[{"trigger":"a","replace":"b"}],"off_in":[]})",
         R"({"active":"default","profiles":{"default":[["a","b"]]},"enabled":true,"boundary_mode":false,"off_in":[]})",
         false},
        {"60 usable items keep the first 50", items_file(60),
         R"({"active":"default","profiles":{"default":)" + expansions(50) +
             R"(},"enabled":true,"boundary_mode":false})",
         false},
        {"items: skipped, trimmed, replacements",
         R"({"active":"other","enabled":"no","items":[
             {"trigger":"off","replace":"x","enabled":false},
             {"trigger":"zero","replace":"x","enabled":0},
             {"trigger":"on","replace":"y","enabled":"yes"},
             {"trigger":"   ","replace":"blank"},
             {"replace":"no trigger"},
             {"trigger":null,"replace":"null trigger"},
             "not an object", 7, null,
             {"trigger":"  spaced  ","replace":" kept "},
             {"trigger":"norep"},
             {"trigger":"nullrep","replace":null},
             {"trigger":"num","replace":42},
             {"trigger":"ml","replace":"a\nb{ENTER}"}]})",
         R"({"active":"default","profiles":{"default":[["on","y"],["spaced"," kept "],["norep",""],
             ["nullrep",""],["num","42"],["ml","a\nb{ENTER}"]]},"enabled":true,"boundary_mode":false})",
         false},
        {"enabled non-empty string", R"({"enabled":"false"})", with_default_set("true", "false"), false},
        {"enabled zero", R"({"enabled":0,"boundary_mode":[0]})", with_default_set("false", "true"), false},
        {"enabled null", R"({"enabled":null,"boundary_mode":{}})", with_default_set("false", "false"), false},
        {"enabled missing", R"({"boundary_mode":0.5})", with_default_set("true", "true"), false},
        {"both forms: profiles win", R"({"items":[{"trigger":"i","replace":"j"}],"profiles":{"p":[["a","b"]]}})",
         R"({"active":"p","profiles":{"p":[["a","b"]]},"enabled":true,"boundary_mode":false})", false},
        {"profiles as a list without items keeps the options",
         R"({"profiles":[["a","b"]],"enabled":false,"boundary_mode":true,"active":"x"})",
         with_default_set("false", "true"), false},
        {"profiles as a list with items uses the items",
         R"({"profiles":[1],"items":[{"trigger":"a","replace":"b"}]})",
         R"({"active":"default","profiles":{"default":[["a","b"]]},"enabled":true,"boundary_mode":false})", false},
        {"object without either form", R"({"something":"else"})",
         R"({"active":"default","profiles":{"default":[["//","rodero"]]},"enabled":true,"boundary_mode":false,"something":"else"})",
         false},
        {"Arabic text as it is", R"({"profiles":{"عربي":[["سل","السلام عليكم"]]}})",
         R"({"active":"عربي","profiles":{"عربي":[["سل","السلام عليكم"]]},"enabled":true,"boundary_mode":false})",
         false},
        {"byte-order mark is skipped", "\xEF\xBB\xBF" R"({"profiles":{"p":[["a","b"]]},"enabled":false})",
         R"({"active":"p","profiles":{"p":[["a","b"]]},"enabled":false,"boundary_mode":false})", false},
        // Files that cannot be used: the default configuration.
        {"a JSON list", R"([{"profiles":{"p":[]}}])", kDefaultCompact, true},
        {"a number", "42", kDefaultCompact, true},
        {"a string", R"("text")", kDefaultCompact, true},
        {"not JSON", R"({"profiles": {"p": [["a","b"]],})", kDefaultCompact, true},
        {"empty file", "", kDefaultCompact, true},
        {"two values", R"({} {})", kDefaultCompact, true},
        {"invalid UTF-8", "{\"profiles\":{\"p\":[[\"a\",\"\xC3\x28\"]]}}", kDefaultCompact, true},
        {"active true-like but not text", R"({"active":5,"profiles":{"p":[]}})", kDefaultCompact, true},
        {"trigger true-like but not text", R"({"items":[{"trigger":["x"],"replace":"y"}]})", kDefaultCompact,
         true},
        // Nested deeper than the reader allows: refused before any tree is built.
        {"a profile nested 100,000 deep",
         R"({"active":"p","profiles":{"p":)" + test::nested_arrays(100000) + "}}", kDefaultCompact, true},
        {"profiles nested 100,000 deep", test::nested_objects(100000), kDefaultCompact, true},
        {"one level past the bound", R"({"profiles":{"p":[)" + test::nested_arrays(62) + "]}}", kDefaultCompact,
         true},
        {"at the bound still loads", R"({"profiles":{"p":[)" + test::nested_arrays(61) + "]}}",
         R"({"active":"p","profiles":{"p":[)" + test::nested_arrays(61) +
             R"(]},"enabled":true,"boundary_mode":false})",
         false},
    };
    return cases;
}

// Test names may hold only letters, digits and underscores, so cases are named by index; the
// readable text in c.what is printed when a check fails.
INSTANTIATE_TEST_SUITE_P(Config, LoadTest, ::testing::ValuesIn(load_cases()), [](const auto& info) {
    return "case" + std::to_string(info.index);
});

TEST(ConfigFile, NoFileLoadsTheDefaultAndWritesNothing) {
    TempDir dir;
    const LoadResult r = load_shortkeys_checked(dir.str()).value();
    EXPECT_EQ(r.data, default_old_schema());
    EXPECT_FALSE(r.unusable);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "addons")) << "loading creates the folder";
    EXPECT_FALSE(std::filesystem::exists(dir / "addons" / "shortkeys.json"));
}

TEST(ConfigFile, DefaultIsAFreshObjectEachTime) {
    ojson a = default_old_schema();
    // Empties the list in the local object only. If calls shared one default, the next call would
    // return an empty list as well.
    a["profiles"]["default"].clear();
    EXPECT_EQ(default_old_schema()["profiles"]["default"].size(), 1u);
}

TEST(ConfigFile, DefaultWrittenForm) {
    TempDir dir;
    ASSERT_TRUE(save_shortkeys(dir.str(), default_old_schema()).ok());
    const std::string expected =
        "{\n"
        "  \"active\": \"default\",\n"
        "  \"profiles\": {\n"
        "    \"default\": [\n"
        "      [\n"
        "        \"//\",\n"
        "        \"rodero\"\n"
        "      ]\n"
        "    ]\n"
        "  },\n"
        "  \"enabled\": true,\n"
        "  \"boundary_mode\": false\n"
        "}";
    EXPECT_EQ(read_text(dir / "addons" / "shortkeys.json"), expected);
}

// The programs of "off_in": text entries only, trimmed, empty ones skipped.
TEST(ConfigFile, OffInProgramsAreTheTextEntriesOfTheList) {
    EXPECT_THAT(off_in_programs(ojson::parse(R"({"off_in":[" notepad.exe ","",3,null,"Game Client.exe","ü.exe"]})")),
                ::testing::ElementsAre("notepad.exe", "Game Client.exe", "ü.exe"));
    EXPECT_THAT(off_in_programs(ojson::parse(R"({"off_in":"notepad.exe"})")), ::testing::IsEmpty());
    EXPECT_THAT(off_in_programs(ojson::parse(R"({})")), ::testing::IsEmpty());
}

TEST(ConfigFile, SaveNormalisesAndEscapes) {
    TempDir dir;
    ojson data = ojson::parse(R"({"profiles":{"e":[],"p":[]},"active":"p","boundary_mode":1,"junk":true})");
    data["profiles"]["p"] = ojson::array({ojson::array({"q\"\\", "a\tb\r\n\x01/\xC3\xA9"})});
    ASSERT_TRUE(save_shortkeys(dir.str(), data).ok());
    const std::string expected =
        "{\n"
        "  \"active\": \"p\",\n"
        "  \"profiles\": {\n"
        "    \"e\": [],\n"
        "    \"p\": [\n"
        "      [\n"
        "        \"q\\\"\\\\\",\n"
        "        \"a\\tb\\r\\n\\u0001/\xC3\xA9\"\n"
        "      ]\n"
        "    ]\n"
        "  },\n"
        "  \"enabled\": true,\n"
        "  \"boundary_mode\": true,\n"
        "  \"junk\": true\n"
        "}";
    EXPECT_EQ(read_text(dir / "addons" / "shortkeys.json"), expected);
}

TEST(ConfigFile, ArabicRoundTrip) {
    TempDir dir;
    ojson data = default_old_schema();
    data["profiles"]["default"] = ojson::array({ojson::array({"سل", "السلام عليكم\nورحمة الله"})});
    ASSERT_TRUE(save_shortkeys(dir.str(), data).ok());
    const std::string bytes = read_text(dir / "addons" / "shortkeys.json");
    EXPECT_NE(bytes.find("\"السلام عليكم\\nورحمة الله\""), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("\\u"), std::string::npos);
    EXPECT_EQ(load_shortkeys(dir.str()), normalize_to_old_schema(data));
}

TEST(ConfigFile, SaveReplacesTheWholeFile) {
    TempDir dir;
    write_text(dir / "addons" / "shortkeys.json", std::string(5000, 'x'));
    ASSERT_TRUE(save_shortkeys(dir.str(), default_old_schema()).ok());
    EXPECT_EQ(read_text(dir / "addons" / "shortkeys.json"), written_form(default_old_schema()));
    for (const auto& e : std::filesystem::directory_iterator(dir / "addons"))
        EXPECT_EQ(e.path().filename(), "shortkeys.json") << "no temporary file left behind";
}

TEST(ConfigFile, FolderThatCannotBeMadeIsAnError) {
    TempDir dir;
    write_text(dir / "addons", "a file where the folder should be");
    EXPECT_EQ(cfg_path(dir.str()).error().rfind("cannot create folder ", 0), 0u) << cfg_path(dir.str()).error();
    EXPECT_EQ(load_shortkeys(dir.str()).error(), cfg_path(dir.str()).error());
    EXPECT_EQ(save_shortkeys(dir.str(), default_old_schema()).error(), cfg_path(dir.str()).error());
}

// The first copy gets the bare .bad name and numbering starts at 2. Each call takes the next free
// name, so the content damaged first is still there after later damage.
TEST(ConfigFile, KeptCopiesNeverOverwriteEarlierOnes) {
    TempDir dir;
    const auto addons = dir / "addons";
    write_text(addons / "shortkeys.json", "{first");
    EXPECT_EQ(keep_bad_copy(dir.str()), addons / "shortkeys.json.bad");
    write_text(addons / "shortkeys.json", "{second");
    EXPECT_EQ(keep_bad_copy(dir.str()), addons / "shortkeys.json.bad.2");
    write_text(addons / "shortkeys.json", "{third");
    EXPECT_EQ(keep_bad_copy(dir.str()), addons / "shortkeys.json.bad.3");
    EXPECT_EQ(read_text(addons / "shortkeys.json.bad"), "{first");
    EXPECT_EQ(read_text(addons / "shortkeys.json.bad.2"), "{second");
    EXPECT_EQ(read_text(addons / "shortkeys.json.bad.3"), "{third");
    EXPECT_EQ(read_text(addons / "shortkeys.json"), "{third") << "the file itself is left as it is";

    // Item-list copies have a name of their own, so the three .bad files already present do not
    // affect it.
    EXPECT_EQ(keep_item_list_copy(dir.str()), addons / "shortkeys.json.itemlist.bak");
    EXPECT_EQ(read_text(addons / "shortkeys.json.itemlist.bak"), "{third");
}

TEST(ConfigFile, ItemListFormIsReported) {
    TempDir dir;
    const auto file = dir / "addons" / "shortkeys.json";
    const std::pair<std::string, bool> cases[] = {
        {items_file(3), true},
        {R"({"profiles":[1],"items":[]})", true},
        {R"({"profiles":{"p":[]},"items":[]})", false},
        {R"({"profiles":{"p":[]}})", false},
        {R"({"items":"not a list"})", false},
    };
    for (const auto& [text, item_list] : cases) {
        write_text(file, text);
        const LoadResult r = load_shortkeys_checked(dir.str()).value();
        EXPECT_EQ(r.item_list, item_list) << text;
        EXPECT_FALSE(r.unusable) << text;
    }
}

// Load, save, load gives the same configuration: what the first load chose
// (the active profile above all) is what the second one finds.
TEST(ConfigFile, LoadSaveLoadKeepsTheConfiguration) {
    const char* files[] = {
        R"({"profiles":{" a":[],"a":[]}})",
        R"({"active":" a","profiles":{" a":[["x","y"]],"a":[]}})",
        R"({"active":"a ","profiles":{"b":[],"a":[]}})",
        R"({"active":" b　","profiles":{"a":[],"b":[]}})",
        R"({"active":"nothing","profiles":{"	z":[],"z":[]},"enabled":0})",
        R"({"items":[{"trigger":" t ","replace":"r"}],"boundary_mode":true})",
    };
    for (const char* text : files) {
        TempDir dir;
        write_text(dir / "addons" / "shortkeys.json", text);
        const ojson first = load_shortkeys(dir.str()).value();
        ASSERT_TRUE(save_shortkeys(dir.str(), first).ok());
        EXPECT_EQ(load_shortkeys(dir.str()), first) << text;
    }
    TempDir dir;
    write_text(dir / "addons" / "shortkeys.json", files[0]);
    EXPECT_EQ(load_shortkeys(dir.str()).value()["active"], " a") << "the first profile, as it is named";
}

TEST(ConfigFile, ProfilePairs) {
    // Entries that are not lists or have fewer than two elements are skipped, so ["c"] and "x"
    // vanish. Elements after the second are ignored. A null replacement and a 0 trigger become
    // empty text, while 5, true and 1.5 become text in their JSON spelling.
    const ojson data = ojson::parse(R"({"profiles":{"p":[["a","b"],["c"],"x",["d",null,"extra"],[0,5],[true,1.5]],
                                       "q":"not a list"}})");
    using P = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(profile_pairs(data, "p"), (P{{"a", "b"}, {"d", ""}, {"", "5"}, {"true", "1.5"}}));
    // A profile that is not a list and one that does not exist both read as empty, without an
    // error.
    EXPECT_EQ(profile_pairs(data, "q"), P{});
    EXPECT_EQ(profile_pairs(data, "missing"), P{});
}

TEST(ConfigText, Truth) {
    // False, null, zero and anything empty count as false. What a string or container holds is not
    // examined: a single space, [0] and {"a":0} are all true.
    for (const char* f : {"false", "null", "0", "0.0", "\"\"", "[]", "{}"}) EXPECT_FALSE(truthy(ojson::parse(f))) << f;
    for (const char* t : {"true", "1", "-1", "0.1", "\" \"", "[0]", "{\"a\":0}"})
        EXPECT_TRUE(truthy(ojson::parse(t))) << t;
}

}  // namespace
}  // namespace zorv
