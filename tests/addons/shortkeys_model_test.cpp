#include "addons/shortkeys_model.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "addons/fake_keyboard.h"
#include "addons/instant_engine.h"
#include "addons/shortkeys_config.h"
#include "support/temp_dir.h"

namespace zorv {
namespace {

using Outcome = ShortkeysModel::Outcome;
using Check = ShortkeysModel::DeleteCheck;
using Pairs = ShortkeysModel::Pairs;
using test::FakeKeyboard;
using test::read_text;
using test::TempDir;
using test::write_text;

class ShortkeysModelTest : public ::testing::Test {
protected:
    TempDir dir;
    FakeKeyboard kb;
    InstantEngine engine{kb, std::chrono::microseconds(0)};
    // While this is true the writer throws before it touches the disk, so a failed write leaves
    // the file's bytes as they were.
    bool store_fails = false;
    int writes = 0;

    std::filesystem::path cfg() const { return dir / "addons" / "shortkeys.json"; }
    ojson file() const { return ojson::parse(read_text(cfg())); }

    ShortkeysModel make() {
        return ShortkeysModel(dir.str(), engine, [this](const std::string& d, const ojson& data) {
            if (store_fails) return Status(fail("disk full"));
            ++writes;
            return save_shortkeys(d, data);
        });
    }

    // A model opened on a file with profiles default (one row), "b" and "c".
    ShortkeysModel opened_on_three() {
        write_text(cfg(), R"({"active":"default","profiles":{"default":[["//","rodero"]],"b":[["bb","B"]],"c":[]},
                              "enabled":true,"boundary_mode":false})");
        ShortkeysModel m = make();
        EXPECT_TRUE(m.open().ok());
        m.start_engine();
        return m;
    }
};

TEST_F(ShortkeysModelTest, OpeningWithoutAFileWritesTheDefaultWhenTheEngineStarts) {
    ShortkeysModel m = make();
    ASSERT_TRUE(m.open().ok());
    EXPECT_FALSE(std::filesystem::exists(cfg())) << "loading alone never writes";
    EXPECT_EQ(m.cur(), "default");
    m.start_engine();
    EXPECT_EQ(read_text(cfg()), written_form(default_old_schema()));
    EXPECT_TRUE(engine.is_enabled());
    EXPECT_EQ(engine.map_pairs(), (Pairs{{"//", "rodero"}}));
    EXPECT_EQ(m.status_text(), "Engine: ON");
}

// The file and the reason come from the writer's error, whatever failed.
TEST_F(ShortkeysModelTest, AFailureNamesTheFileAndTheSystemsReason) {
    ShortkeysModel m(dir.str(), engine);  // the real writer
    ASSERT_TRUE(m.open().ok());
    EXPECT_TRUE(m.start_engine());
    std::filesystem::remove(cfg());
    write_text(cfg() / "in the way", "");
    EXPECT_FALSE(m.set_options(true, true));
    std::optional<ShortkeysModel::Failure> f = m.take_failure();
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->file, cfg().string());
    EXPECT_FALSE(f->reason.empty());
    EXPECT_EQ(f->reason.find(".tmp-"), std::string::npos) << "not the temporary file: " << f->reason;

    std::filesystem::remove_all(dir / "addons");
    write_text(dir / "addons", "a file where the folder goes");
    EXPECT_FALSE(m.set_options(true, false));
    f = m.take_failure();
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->file, cfg().string());
    EXPECT_NE(f->reason.find("cannot create folder"), std::string::npos) << f->reason;
}

TEST_F(ShortkeysModelTest, StatusText) {
    ShortkeysModel m = make();
    ASSERT_TRUE(m.open().ok());
    m.start_engine();
    EXPECT_EQ(m.status_text(), "Engine: ON");
    m.set_options(false, false);
    EXPECT_EQ(m.status_text(), "Engine: OFF");
    kb.fail_install = true;
    m.set_options(true, false);
    EXPECT_EQ(m.status_text(), "Engine: OFF") << "enabling failed";
    kb.is_available = false;
    EXPECT_EQ(m.status_text(), "Engine: OFF (keyboard not installed)");
}

TEST_F(ShortkeysModelTest, OpeningSelectsTheStoredActiveProfileAndSelectingNeverStoresIt) {
    write_text(cfg(), R"({"active":"b","profiles":{"a":[["x","1"]],"b":[["y","2"]]}})");
    ShortkeysModel m = make();
    ASSERT_TRUE(m.open().ok());
    m.start_engine();
    EXPECT_EQ(m.cur(), "b");
    EXPECT_EQ(engine.map_pairs(), (Pairs{{"y", "2"}}));
    EXPECT_TRUE(m.select("a"));
    EXPECT_EQ(engine.map_pairs(), (Pairs{{"x", "1"}}));
    EXPECT_EQ(file()["active"], "b");
    EXPECT_TRUE(m.select("nowhere"));
    EXPECT_TRUE(engine.map_pairs().empty()) << "a profile that is not stored has no expansions";
}

TEST_F(ShortkeysModelTest, DamagedFileIsKeptAsBadAndAnUnkeepableOneHoldsWritesUntilSave) {
    write_text(cfg(), "{broken");
    ShortkeysModel first = make();
    ASSERT_TRUE(first.open().ok());
    EXPECT_FALSE(first.writes_held());
    EXPECT_EQ(read_text(dir / "addons" / "shortkeys.json.bad"), "{broken");
    EXPECT_EQ(first.damaged_copy(), (dir / "addons" / "shortkeys.json.bad").string());

    write_text(cfg(), "{again");
    for (int n = 2; n <= kMaxKeptCopies; ++n)
        std::filesystem::create_directories(dir / "addons" / ("shortkeys.json.bad." + std::to_string(n)));
    ShortkeysModel held = make();
    ASSERT_TRUE(held.open().ok());
    EXPECT_TRUE(held.writes_held());
    EXPECT_EQ(held.damaged_copy(), "") << "no copy was kept";
    held.start_engine();
    EXPECT_TRUE(held.set_options(true, true));
    EXPECT_EQ(held.add_profile("p"), Outcome::Done);
    EXPECT_EQ(read_text(cfg()), "{again") << "nothing is written while held";
    EXPECT_TRUE(engine.boundary());
    EXPECT_EQ(held.save({{"k", "v"}}), Outcome::Done);
    EXPECT_FALSE(held.writes_held());
    EXPECT_EQ(file()["profiles"]["p"], ojson::parse(R"([["k","v"]])"));
}

TEST_F(ShortkeysModelTest, AddProfile) {
    ShortkeysModel m = opened_on_three();
    const std::string before = read_text(cfg());
    // An empty name and names already present are turned down before anything changes, as the byte
    // comparison and the unchanged current profile confirm.
    EXPECT_EQ(m.add_profile(""), Outcome::Unchanged);
    EXPECT_EQ(m.add_profile("b"), Outcome::Exists);
    EXPECT_EQ(m.add_profile("default"), Outcome::Exists);
    EXPECT_EQ(read_text(cfg()), before);
    EXPECT_EQ(m.cur(), "default");

    EXPECT_EQ(m.add_profile("B"), Outcome::Done) << "names are case-sensitive";
    EXPECT_EQ(m.cur(), "B");
    EXPECT_EQ(m.profile_names(), (std::vector<std::string>{"default", "b", "c", "B"}));
    EXPECT_TRUE(engine.map_pairs().empty());
    EXPECT_EQ(file()["profiles"]["B"], ojson::array());
    // Adding makes B current, but the active name in the file keeps its old value.
    EXPECT_EQ(file()["active"], "default");
}

TEST_F(ShortkeysModelTest, RenameMovesTheProfileToTheEnd) {
    ShortkeysModel m = opened_on_three();
    const std::string before = read_text(cfg());
    // The current profile is default here, so the second name is the profile's own. Both names
    // leave things unchanged, whereas the name of another profile gives Exists.
    for (const char* refused : {"", "default"}) EXPECT_EQ(m.rename_profile(refused), Outcome::Unchanged) << refused;
    EXPECT_EQ(m.rename_profile("c"), Outcome::Exists);
    EXPECT_EQ(read_text(cfg()), before);

    EXPECT_EQ(m.rename_profile("main"), Outcome::Done) << "renaming default is allowed";
    EXPECT_EQ(m.cur(), "main");
    // The profile is taken out and added again at the end, so default, b, c becomes b, c, main.
    // This order matters, because the first profile is the fallback when the active name matches
    // nothing.
    EXPECT_EQ(m.profile_names(), (std::vector<std::string>{"b", "c", "main"}));
    EXPECT_EQ(file()["profiles"]["main"], ojson::parse(R"([["//","rodero"]])"));
    EXPECT_EQ(file()["active"], "b") << "the old active name is gone: the first profile's is stored";
    EXPECT_EQ(engine.map_pairs(), (Pairs{{"//", "rodero"}}));

    m.select("gone");
    EXPECT_EQ(m.rename_profile("x"), Outcome::Unchanged) << "only a stored profile is renamed";
}

TEST_F(ShortkeysModelTest, DeleteRules) {
    ShortkeysModel m = opened_on_three();
    // The refusal goes by name: a profile called default cannot be deleted, even while others
    // remain.
    EXPECT_EQ(m.delete_check(), Check::Default);
    EXPECT_EQ(m.delete_profile(), Outcome::Unchanged);
    EXPECT_TRUE(m.has_profile("default"));

    m.select("nowhere");
    EXPECT_EQ(m.delete_check(), Check::NotStored);

    m.select("b");
    EXPECT_EQ(m.delete_check(), Check::Ask);
    EXPECT_EQ(m.delete_profile(), Outcome::Done);
    EXPECT_EQ(m.cur(), "default") << "the first remaining profile";
    EXPECT_EQ(m.profile_names(), (std::vector<std::string>{"default", "c"}));
    EXPECT_EQ(engine.map_pairs(), (Pairs{{"//", "rodero"}}));

    // With "default" renamed, the last profile can go; the file then holds
    // the default set while the model selects "default" with no profiles.
    m.select("c");
    // Deleting c selects default, the first profile left, so the rename below acts on default and
    // takes it out of the rule that protects that name.
    m.delete_profile();
    m.rename_profile("main");
    EXPECT_EQ(m.delete_profile(), Outcome::Done);
    EXPECT_EQ(m.cur(), "default");
    EXPECT_TRUE(m.profile_names().empty());
    EXPECT_EQ(m.delete_check(), Check::Default);
    EXPECT_TRUE(engine.map_pairs().empty());
    EXPECT_EQ(read_text(cfg()), written_form(default_old_schema()));
}

TEST_F(ShortkeysModelTest, KeptRows) {
    struct Case {
        const char* what;
        Pairs rows;
        Pairs kept;
    };
    Pairs sixty, fifty;
    for (int i = 0; i < 60; ++i) sixty.emplace_back("t" + std::to_string(i), "r");
    fifty.assign(sixty.begin(), sixty.begin() + 50);
    // Two blank rows stand before sixty usable ones. Cutting to fifty before skipping the blanks
    // would keep only 48 rows.
    Pairs blanks_first = {{"", "x"}, {"  \t", "y"}};
    blanks_first.insert(blanks_first.end(), sixty.begin(), sixty.end());
    const Case cases[] = {
        {"blank triggers are skipped", {{"", "a"}, {"   ", "b"}, {"k", "c"}}, {{"k", "c"}}},
        {"triggers are stripped, replacements kept as typed",
         {{"  sp  ", "  line one\nline two\n"}}, {{"sp", "  line one\nline two\n"}}},
        {"the first fifty", sixty, fifty},
        {"blank rows do not count towards fifty", blanks_first, fifty},
        {"a repeated trigger is kept twice", {{"a", "1"}, {"a", "2"}}, {{"a", "1"}, {"a", "2"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(ShortkeysModel::kept_rows(c.rows), c.kept) << c.what;
}

TEST_F(ShortkeysModelTest, RowsOverLimit) {
    Pairs rows;
    for (int i = 0; i < 50; ++i) rows.emplace_back("t" + std::to_string(i), "");
    EXPECT_EQ(ShortkeysModel::rows_over_limit(rows), 0u);
    rows.emplace_back("  ", "a blank trigger is never stored, so never over");
    // That makes 52 rows, two of them with blank triggers, so 50 count and none is over.
    rows.insert(rows.begin(), {"", ""});
    EXPECT_EQ(ShortkeysModel::rows_over_limit(rows), 0u);
    rows.emplace_back("x", "");
    // With x and y, 52 rows count and two are over; y counts because stripping its trigger leaves
    // text.
    rows.emplace_back(" y ", "");
    EXPECT_EQ(ShortkeysModel::rows_over_limit(rows), 2u);
}

TEST_F(ShortkeysModelTest, SaveOverTheLimitKeepsEachPreviousFile) {
    ojson data = default_old_schema();
    ojson big = ojson::array();
    for (int i = 0; i < 80; ++i) big.push_back(ojson::array({"t" + std::to_string(i), "r"}));
    data["profiles"]["default"] = big;
    write_text(cfg(), written_form(data));
    ShortkeysModel m = make();
    ASSERT_TRUE(m.open().ok());
    m.start_engine();
    const std::string eighty = read_text(cfg());
    ASSERT_EQ(m.stored_pairs().size(), 80u) << "opening shortens nothing";

    EXPECT_EQ(m.save(m.stored_pairs()), Outcome::Done);
    EXPECT_EQ(read_text(dir / "addons" / "shortkeys.json.bak"), eighty);
    EXPECT_EQ(file()["profiles"]["default"].size(), 50u);
    const std::string fifty = read_text(cfg());

    EXPECT_EQ(m.save(m.stored_pairs()), Outcome::Done) << "fifty rows: nothing is over, no copy";
    EXPECT_FALSE(std::filesystem::exists(dir / "addons" / "shortkeys.json.bak.2"));

    Pairs sixty = m.stored_pairs();
    for (int i = 0; i < 10; ++i) sixty.emplace_back("more" + std::to_string(i), "");
    EXPECT_EQ(m.save(sixty), Outcome::Done);
    EXPECT_EQ(read_text(dir / "addons" / "shortkeys.json.bak"), eighty) << "an earlier copy is never overwritten";
    EXPECT_EQ(read_text(dir / "addons" / "shortkeys.json.bak.2"), fifty);
}

TEST_F(ShortkeysModelTest, SaveOverTheLimitWithoutACopyChangesNothing) {
    ShortkeysModel m = opened_on_three();
    // Folders on the bare name and on each numbered one leave no place for a copy.
    std::filesystem::create_directories(dir / "addons" / "shortkeys.json.bak");
    for (int n = 2; n <= kMaxKeptCopies; ++n)
        std::filesystem::create_directories(dir / "addons" / ("shortkeys.json.bak." + std::to_string(n)));
    const std::string before = read_text(cfg());
    Pairs rows;
    for (int i = 0; i < 51; ++i) rows.emplace_back("t" + std::to_string(i), "r");
    // Fifty-one rows are one too many, which is enough to require a copy. The copy comes first, so
    // its failure ends the save before memory, file or engine change.
    EXPECT_EQ(m.save(rows), Outcome::CopyFailed);
    EXPECT_EQ(read_text(cfg()), before);
    EXPECT_EQ(m.stored_pairs(), (Pairs{{"//", "rodero"}}));
    EXPECT_EQ(engine.map_pairs(), (Pairs{{"//", "rodero"}}));
    const std::optional<ShortkeysModel::Failure> f = m.take_failure();
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->kind, ShortkeysModel::Failure::Kind::Copy);
    EXPECT_EQ(f->file, (dir / "addons" / "shortkeys.json").string());
    EXPECT_FALSE(f->reason.empty());
}

TEST_F(ShortkeysModelTest, SaveStoresTheKeptRowsAndAppliesThem) {
    ShortkeysModel m = opened_on_three();
    m.set_options(true, true);
    m.select("new one");
    // The trigger is stripped and the blank row dropped before storing, so the file and the engine
    // both receive just the pair a and 1.
    EXPECT_EQ(m.save({{" a ", "1"}, {"", "skipped"}}), Outcome::Done);
    EXPECT_EQ(file()["profiles"]["new one"], ojson::parse(R"([["a","1"]])")) << "a profile that was not stored is made";
    EXPECT_EQ(file()["boundary_mode"], true);
    EXPECT_EQ(engine.map_pairs(), (Pairs{{"a", "1"}}));
}

TEST_F(ShortkeysModelTest, AFailedWriteKeepsTheChangeInMemoryAndLeavesTheEngine) {
    ShortkeysModel m = opened_on_three();
    const std::string before = read_text(cfg());
    store_fails = true;
    // The model takes the new option and then fails to write it, and the engine is not told. The
    // two disagree until a later write succeeds.
    EXPECT_FALSE(m.set_options(false, false));
    EXPECT_TRUE(engine.is_enabled()) << "not switched off after a failed write";
    EXPECT_FALSE(m.enabled()) << "the option stays as the box shows it";
    const std::optional<ShortkeysModel::Failure> f = m.take_failure();
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->kind, ShortkeysModel::Failure::Kind::Write);
    EXPECT_EQ(f->file, (dir / "addons" / "shortkeys.json").string());
    EXPECT_EQ(f->reason, "disk full");
    EXPECT_FALSE(m.take_failure().has_value()) << "taken once";
    // The profile exists in memory and is current although the write failed, so the change need
    // not be entered again.
    EXPECT_EQ(m.add_profile("p"), Outcome::WriteFailed);
    EXPECT_TRUE(m.take_failure().has_value());
    EXPECT_EQ(m.cur(), "p");
    EXPECT_TRUE(m.has_profile("p"));
    EXPECT_EQ(m.save({{"k", "v"}}), Outcome::WriteFailed);
    EXPECT_EQ(read_text(cfg()), before);

    store_fails = false;
    EXPECT_EQ(m.save({{"k", "v"}}), Outcome::Done);
    // A later success does not clear a pending failure. The one from the failed save was not taken
    // at the time, so it is still reported here.
    EXPECT_TRUE(m.take_failure().has_value()) << "the failed save's";
    EXPECT_FALSE(m.take_failure().has_value());
    // The successful save also applies the option switched off earlier, which the engine had not
    // received.
    EXPECT_FALSE(engine.is_enabled());
    EXPECT_EQ(file()["profiles"]["p"], ojson::parse(R"([["k","v"]])"));
}

}  // namespace
}  // namespace zorv
