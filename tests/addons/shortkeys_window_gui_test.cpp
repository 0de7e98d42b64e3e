/*
 * Drives the real add-ons window against a fake keyboard and a temporary folder, then checks the
 * same three places after each action: the JSON file on disk, the engine's pairs and state, and
 * what the window shows. The fixture's open() swaps the window's dialogs for callbacks that record
 * what was said and answer from queues, so a test fills the queues before the click that will ask.
 * Several tests pin down when the three places are allowed to differ: row edits stay on screen
 * until Save, while option changes go to the file and the engine at once. The last tests run the
 * name dialog itself, from a timer that fires while the dialog blocks.
 */
#include "addons/shortkeys_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <deque>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "addons/fake_keyboard.h"
#include "widgets/scrollable_frame_widget.h"
#include "widgets/wheel_router_widget.h"
#include "addons/instant_engine.h"
#include "addons/shortkeys_config.h"
#include "support/deep_json.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace zorv {
namespace {

using Kind = ShortkeysPrompts::Kind;
using Pairs = InstantEngine::Pairs;
using test::FakeKeyboard;
using test::read_text;
using test::TempDir;
using test::write_text;

// One call of the message callback. Tests compare the number of entries as well as the text, so an
// extra box fails them just as a missing one does.
struct Message {
    Kind kind;
    QString title;
    QString text;
};

// Members are built in the order declared and destroyed in reverse. The engine is given kb, so kb
// comes first; root comes after the engine, so a window still open at the end of a test, being a
// child of root, is deleted while the engine and the folder still exist. Keep that order when
// adding members.
class ShortkeysWindowTest : public ::testing::Test {
protected:
    TempDir dir;
    FakeKeyboard kb;
    InstantEngine engine{kb, std::chrono::microseconds(0)};
    QWidget root;

    std::vector<Message> messages;
    std::vector<QString> questions;
    // Answers for the yes/no question, used from the front. An empty queue answers No, so a
    // question the test did not expect declines the action, and it is still recorded in questions.
    std::deque<bool> yes_no;
    // One entry for each name request, as "title|prompt|initial", so a single comparison covers
    // all three texts.
    std::vector<QString> asked;
    // Answers for the name request, used from the front. std::nullopt stands for a cancelled
    // dialog, and so does an empty queue; an empty QString is a dialog confirmed with no name.
    std::deque<std::optional<QString>> names;

    std::filesystem::path cfg() const { return dir / "addons" / "shortkeys.json"; }
    ojson file() const { return ojson::parse(read_text(cfg())); }
    // Reads and parses the file again on each call, so it shows what is on disk at that moment,
    // not what the window holds.
    ojson stored(const std::string& profile) const { return file()["profiles"][profile]; }

    ShortkeysUI* open() {
        ShortkeysUI* w = open_addons_center(&root, dir.str(), engine).value();
        // The callbacks go in after open_addons_center has returned, so a message shown during
        // that call would not be recorded. What the opening itself has to report arrives later
        // through the event loop, and a test that wants it must process events first.
        w->prompts.message = [this](Kind k, const QString& title, const QString& text) {
            messages.push_back({k, title, text});
        };
        w->prompts.question = [this](const QString& title, const QString& text) {
            EXPECT_EQ(title, "Shortkeys");
            questions.push_back(text);
            // Reads the front before popping it, with both steps guarded, because front() and
            // pop_front() on an empty deque are undefined.
            bool answer = !yes_no.empty() && yes_no.front();
            if (!yes_no.empty()) yes_no.pop_front();
            return answer;
        };
        w->prompts.ask = [this](const QString& title, const QString& prompt, const QString& initial) {
            asked.push_back(title + "|" + prompt + "|" + initial);
            std::optional<QString> n;
            if (!names.empty()) {
                n = names.front();
                names.pop_front();
            }
            return n;
        };
        return w;
    }

    // Finds a button by its object name, so those names are part of what the tests rely on. The
    // ASSERT ends this helper and not the calling test, which goes on with a recorded failure.
    static void click(ShortkeysUI* w, const char* name) {
        auto* b = w->findChild<QPushButton*>(QLatin1String(name));
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }

    static void select(ShortkeysUI* w, const QString& profile) {
        const int i = w->profile_box()->findText(profile);
        ASSERT_GE(i, 0) << profile.toStdString();
        w->profile_box()->setCurrentIndex(i);
        // setCurrentIndex does not emit activated; Qt sends that signal only when the user picks
        // an entry. It is emitted by hand so that the window sees a user's choice.
        emit w->profile_box()->activated(i);
    }

    static QStringList combo_items(ShortkeysUI* w) {
        QStringList l;
        for (int i = 0; i < w->profile_box()->count(); ++i) l << w->profile_box()->itemText(i);
        return l;
    }

    static std::vector<std::pair<QString, QString>> row_texts(ShortkeysUI* w) {
        std::vector<std::pair<QString, QString>> out;
        for (const auto& r : w->rows()) out.emplace_back(r.trigger, r.replacement);
        return out;
    }

    // Closes the window through its own button and waits until it is really gone. Pointers from
    // the earlier open() dangle afterwards, so a test that goes on must call open() again.
    void close_window() {
        ShortkeysUI* w = shortkeys_singleton();
        ASSERT_NE(w, nullptr);
        click(w, "close");
        QTest::qWait(0);
        // An object released with deleteLater goes away only when its DeferredDelete event is
        // handled. Sending those events here finishes the deletion before the singleton is
        // checked, so the next open() builds a new window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(shortkeys_singleton(), nullptr) << "Close destroys the window";
    }
};

// The pairs the engine holds after opening with the default file. Tests also use it to show that
// an action left the engine untouched.
const Pairs kDefaultPairs = {{"//", "rodero"}};

TEST_F(ShortkeysWindowTest, FirstOpeningWritesTheDefaultAndStartsTheEngine) {
    ShortkeysUI* w = open();
    EXPECT_EQ(read_text(cfg()), written_form(default_old_schema()));
    EXPECT_TRUE(engine.is_enabled());
    EXPECT_EQ(engine.map_pairs(), kDefaultPairs);
    EXPECT_EQ(w->status_label()->text(), "Engine: ON");
    EXPECT_EQ(w->warning_label(), nullptr);
    EXPECT_EQ(w->windowTitle(), "Zorv Add-ons & Shortkeys");
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(w->parentWidget(), &root);
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(w->minimumSize(), QSize(700, 520));
    EXPECT_EQ(w->profile_box()->currentText(), "default");
    EXPECT_EQ(row_texts(w), (std::vector<std::pair<QString, QString>>{{"//", "rodero"}}));

    // The trigger is two characters long, so two backspaces remove "//" and then the replacement
    // is typed. The "a" in front is not removed and does not stop the match, since boundary mode
    // is off in the default file.
    kb.keys({"a", "/", "/"});
    EXPECT_THAT(kb.sent, ::testing::ElementsAre("press:backspace", "press:backspace", "type:rodero"));
}

TEST_F(ShortkeysWindowTest, SecondOpeningRaisesTheSameWindow) {
    ShortkeysUI* w = open();
    EXPECT_EQ(open_addons_center(&root, dir.str(), engine), w);
    // A single install shows that the second call did not start the engine again.
    EXPECT_EQ(kb.installs, 1);
}

// With no keyboard available the status keeps its "not installed" text whatever the boxes say, and
// no install is even tried. The options must still reach the file.
TEST_F(ShortkeysWindowTest, WithoutAKeyboardHookTheOptionsStillSave) {
    kb.is_available = false;
    ShortkeysUI* w = open();
    ASSERT_NE(w->warning_label(), nullptr);
    EXPECT_TRUE(w->warning_label()->text().startsWith(QString::fromUtf8("⚠")));
    EXPECT_EQ(w->status_label()->text(), "Engine: OFF (keyboard not installed)");
    QTest::mouseClick(w->boundary_box(), Qt::LeftButton);
    // The box starts ticked, so one click turns it off and false is the value expected in the
    // file.
    QTest::mouseClick(w->enabled_box(), Qt::LeftButton);
    EXPECT_EQ(file()["boundary_mode"], true);
    EXPECT_EQ(file()["enabled"], false);
    EXPECT_EQ(w->status_label()->text(), "Engine: OFF (keyboard not installed)");
    EXPECT_EQ(kb.installs, 0);
}

// The kept copy must hold the damaged text byte for byte, so it has to be made before the default
// is written over the file.
TEST_F(ShortkeysWindowTest, UnusableFileIsKeptBesideTheNewDefault) {
    write_text(cfg(), "{ \"profiles\": {\"mine\": [[\"a\", \"b\"]] ");  // cut short
    ShortkeysUI* w = open();
    EXPECT_EQ(read_text(dir / "addons" / "shortkeys.json.bad"), "{ \"profiles\": {\"mine\": [[\"a\", \"b\"]] ");
    EXPECT_EQ(read_text(cfg()), written_form(default_old_schema()));
    auto* note = w->findChild<QLabel*>("damaged_note");
    ASSERT_NE(note, nullptr) << "the window says so";
    // isVisibleTo asks whether the label would show if the window were shown, so the check does
    // not depend on the window being on screen.
    EXPECT_TRUE(note->isVisibleTo(w));
    EXPECT_TRUE(note->text().contains(QString::fromStdString((dir / "addons" / "shortkeys.json.bad").string())))
        << note->text().toStdString();
}

// The second opening reads what the first one wrote, so this also checks that the window accepts
// its own output as undamaged.
TEST_F(ShortkeysWindowTest, AGoodFileHasNoDamageNote) {
    ShortkeysUI* w = open();
    EXPECT_EQ(w->findChild<QLabel*>("damaged_note"), nullptr);
    close_window();
    w = open();
    EXPECT_EQ(w->findChild<QLabel*>("damaged_note"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir / "addons" / "shortkeys.json.bad"));
}

// When no copy can be made, the damaged file is the user's last one, so nothing may overwrite it
// unasked. The window then works on the defaults in memory and holds back its writes until an
// explicit Save.
TEST_F(ShortkeysWindowTest, UnusableFileThatCannotBeKeptIsLeftAloneUntilSave) {
    write_text(cfg(), "[broken");
    // Every name a copy could take is in use, so no copy can be made.
    std::filesystem::create_directories(dir / "addons" / "shortkeys.json.bad");
    // The first copy has no number and later ones count from 2, so the folder above and this loop
    // together take every name up to kMaxKeptCopies.
    for (int n = 2; n <= kMaxKeptCopies; ++n)
        std::filesystem::create_directories(dir / "addons" / ("shortkeys.json.bad." + std::to_string(n)));
    ShortkeysUI* w = nullptr;
    ASSERT_NO_THROW(w = open());
    EXPECT_TRUE(w->writes_held());
    EXPECT_EQ(row_texts(w), (std::vector<std::pair<QString, QString>>{{"//", "rodero"}})) << "the defaults";
    EXPECT_EQ(engine.map_pairs(), kDefaultPairs);
    auto* held = w->findChild<QLabel*>("held_warning");
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(held->text().startsWith(QString::fromUtf8("⚠")));
    // While writes are held the option still reaches the engine but not the file. The Save below
    // ends the hold and writes the new value together with the rows.
    QTest::mouseClick(w->boundary_box(), Qt::LeftButton);
    EXPECT_EQ(read_text(cfg()), "[broken") << "options change, the file stays";
    EXPECT_TRUE(engine.boundary());
    click(w, "save");
    EXPECT_FALSE(w->writes_held());
    EXPECT_EQ(file()["boundary_mode"], true);
    EXPECT_EQ(stored("default"), ojson::parse(R"([["//","rodero"]])"));
}

// A later damaged file must not replace the copy of an earlier one: the second goes to ".bad.2",
// and the note names that file and not the first.
TEST_F(ShortkeysWindowTest, EachDamagedFileGetsACopyOfItsOwn) {
    write_text(cfg(), "{first");
    open();
    close_window();
    write_text(cfg(), "{second");
    ShortkeysUI* w = open();
    EXPECT_EQ(read_text(dir / "addons" / "shortkeys.json.bad"), "{first");
    EXPECT_EQ(read_text(dir / "addons" / "shortkeys.json.bad.2"), "{second");
    EXPECT_TRUE(w->findChild<QLabel*>("damaged_note")->text().contains("shortkeys.json.bad.2"));
}

TEST_F(ShortkeysWindowTest, DeeplyNestedFileOpensWithTheDefaultAndIsKept) {
    const std::string deep = R"({"active":"p","profiles":{"p":)" + test::nested_arrays(100000) + "}}";
    // Each level of nesting takes an opening and a closing bracket, so 100000 levels give at least
    // 200000 characters. This guards the test against a helper that nests less deeply than asked.
    ASSERT_GT(deep.size(), 200000u);
    write_text(cfg(), deep);
    ShortkeysUI* w = open();
    // The file names "p" as active, so "default" here shows that its content was refused as a
    // whole and not partly read.
    EXPECT_EQ(w->cur(), "default");
    EXPECT_EQ(read_text(dir / "addons" / "shortkeys.json.bad"), deep);
    EXPECT_EQ(read_text(cfg()), written_form(default_old_schema()));
}

// The older "items" form is readable, so its copy gets a name of its own and not ".bad".
// Converting cuts the list to 50 rows at once, unlike a file in the profile form, whose surplus
// rows are loaded and kept until a Save. That is why the original must be copied first.
TEST_F(ShortkeysWindowTest, ItemListFileIsKeptBeforeItsFirstRewrite) {
    ojson items = ojson::array();
    for (int i = 0; i < 60; ++i) items.push_back({{"trigger", "t" + std::to_string(i)}, {"replace", "r"}});
    // With the 60 enabled items this makes 61, of which 50 are kept.
    items.push_back({{"trigger", "off"}, {"replace", "x"}, {"enabled", false}});
    const std::string original = ojson{{"items", items}}.dump();
    write_text(cfg(), original);
    ShortkeysUI* w = open();
    EXPECT_EQ(w->rows().size(), 50u);
    EXPECT_EQ(read_text(dir / "addons" / "shortkeys.json.itemlist.bak"), original);
    EXPECT_EQ(stored("default").size(), 50u) << "rewritten in the profile form";
    EXPECT_FALSE(std::filesystem::exists(dir / "addons" / "shortkeys.json.bad"));
    close_window();
    open();  // now in the profile form: no second copy
    EXPECT_FALSE(std::filesystem::exists(dir / "addons" / "shortkeys.json.itemlist.bak.2"));
}

TEST_F(ShortkeysWindowTest, OpeningWithBomFileKeepsItsProfiles) {
    // The three bytes in front are the UTF-8 byte order mark. Some editors add it, and a JSON
    // parser that does not expect it would reject the whole file.
    write_text(cfg(), "\xEF\xBB\xBF{\"active\":\"p\",\"profiles\":{\"p\":[[\"x\",\"y\"]]},\"enabled\":true}");
    ShortkeysUI* w = open();
    EXPECT_EQ(w->cur(), "p");
    EXPECT_EQ(engine.map_pairs(), (Pairs{{"x", "y"}}));
    EXPECT_FALSE(std::filesystem::exists(dir / "addons" / "shortkeys.json.bad"));
    EXPECT_EQ(read_text(cfg()).substr(0, 1), "{") << "rewritten without the mark";
}

// A confirmed Save goes in this order: ask, copy the old file to ".bak", write the first 50 rows,
// report. The screen keeps all 60 rows until Reload reads the file back.
TEST_F(ShortkeysWindowTest, SaveOverTheLimitAsksKeepsTheOldFileAndLeavesTheScreenAlone) {
    ShortkeysUI* w = open();
    const std::string before = read_text(cfg());
    w->clear_rows();
    // add_row is not held to the limit as the "add" button is, so it can build a list that is too
    // long: 60 rows, 10 of them over.
    for (int i = 0; i < 60; ++i) w->add_row(QString("t%1").arg(i), QString("r%1").arg(i));
    yes_no = {true};
    click(w, "save");
    EXPECT_EQ(questions, std::vector<QString>{
                             "Only the first 50 replacements are kept; 10 rows will be removed. Save anyway?"});
    EXPECT_EQ(read_text(dir / "addons" / "shortkeys.json.bak"), before);
    const ojson saved = stored("default");
    ASSERT_EQ(saved.size(), 50u);
    // Rows count from 0, so index 49 is the fiftieth and last row kept.
    EXPECT_EQ(saved[49], ojson::array({"t49", "r49"}));
    EXPECT_EQ(w->rows().size(), 60u);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, Kind::Information);
    EXPECT_EQ(messages[0].title, "Shortkeys");
    EXPECT_EQ(messages[0].text, "Saved.");
    EXPECT_EQ(engine.map_pairs().size(), 50u);
    click(w, "reload");
    EXPECT_EQ(w->rows().size(), 50u);
}

// A file with more than 50 rows is loaded in full, and the engine runs all of them. Only Save cuts
// the list, and only after a Yes; changing an option must leave the 60 stored rows alone.
TEST_F(ShortkeysWindowTest, NoToTheLimitQuestionLeavesTheFileAsItWas) {
    ojson data = default_old_schema();
    ojson sixty = ojson::array();
    for (int i = 0; i < 60; ++i) sixty.push_back(ojson::array({"t" + std::to_string(i), "r"}));
    data["profiles"]["default"] = sixty;
    write_text(cfg(), written_form(data));
    ShortkeysUI* w = open();
    const std::string before = read_text(cfg());
    ASSERT_TRUE(w->limit_note()->isVisibleTo(w)) << "said when the rows are loaded";
    EXPECT_TRUE(w->limit_note()->text().contains("10 rows are over the limit")) << w->limit_note()->text().toStdString();
    w->row_widgets(0).trigger->setText("edited");
    QTest::mouseClick(w->boundary_box(), Qt::LeftButton);
    // Taken after the option click, because that click writes the file itself. Comparing with the
    // earlier text would blame the refused Save for the boundary change.
    const std::string with_boundary = read_text(cfg());
    yes_no = {false};
    click(w, "save");
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(read_text(cfg()), with_boundary) << "No writes nothing";
    EXPECT_EQ(file()["profiles"]["default"].size(), 60u);
    EXPECT_FALSE(std::filesystem::exists(dir / "addons" / "shortkeys.json.bak"));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(engine.map_pairs().size(), 60u);
    EXPECT_EQ(w->rows()[0].trigger, "edited") << "the edits stay on screen";
    EXPECT_NE(before, with_boundary);

    // Removes rows 59 down to 50. Going from the end keeps the remaining indexes valid, and row 0
    // with its edit is left in place.
    for (int i = 0; i < 10; ++i) w->remove_row(59 - i);
    EXPECT_FALSE(w->limit_note()->isVisibleTo(w));
    click(w, "save");
    EXPECT_EQ(questions.size(), 1u) << "fifty rows: no question";
    EXPECT_EQ(stored("default")[0], ojson::array({"edited", "r"}));
}

TEST_F(ShortkeysWindowTest, AddStopsAtTheLimitWithANote) {
    ShortkeysUI* w = open();
    EXPECT_FALSE(w->limit_note()->isVisibleTo(w));
    // The window opens with one row, so 49 clicks make 50. The next click is the first to be
    // refused.
    for (int i = 1; i < 50; ++i) click(w, "add");
    EXPECT_EQ(w->rows().size(), 50u);
    EXPECT_FALSE(w->limit_note()->isVisibleTo(w));
    click(w, "add");
    EXPECT_EQ(w->rows().size(), 50u);
    EXPECT_TRUE(w->limit_note()->isVisibleTo(w));
    EXPECT_TRUE(w->limit_note()->text().contains("at most 50")) << w->limit_note()->text().toStdString();
    w->remove_row(0);
    click(w, "add");
    EXPECT_EQ(w->rows().size(), 50u) << "a removed row makes room again";
    EXPECT_FALSE(w->limit_note()->isVisibleTo(w));
}

// The copy comes before the write, so when every ".bak" name is taken a confirmed Save must stop
// there, with the file untouched and an error in place of "Saved.".
TEST_F(ShortkeysWindowTest, SaveOverTheLimitWithoutACopySaysSoAndSavesNothing) {
    ShortkeysUI* w = open();
    std::filesystem::create_directories(dir / "addons" / "shortkeys.json.bak");
    for (int n = 2; n <= kMaxKeptCopies; ++n)
        std::filesystem::create_directories(dir / "addons" / ("shortkeys.json.bak." + std::to_string(n)));
    const std::string before = read_text(cfg());
    for (int i = 0; i < 55; ++i) w->add_row(QString("t%1").arg(i), "r");
    yes_no = {true};
    click(w, "save");
    EXPECT_EQ(read_text(cfg()), before);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, Kind::Error);
    EXPECT_TRUE(messages[0].text.contains(QString::fromStdString(cfg().string()))) << messages[0].text.toStdString();
    EXPECT_TRUE(messages[0].text.endsWith("Nothing was saved.")) << messages[0].text.toStdString();
}

// Triggers are trimmed and a row whose trigger is then empty is left out: "  sp  " is stored as
// "sp" and "   " is dropped. Replacements are not trimmed, since leading spaces and a final
// newline are part of what gets typed. The screen keeps all three rows.
TEST_F(ShortkeysWindowTest, SaveSkipsBlankTriggersAndKeepsReplacementsAsTyped) {
    ShortkeysUI* w = open();
    w->clear_rows();
    w->add_row("   ", "ignored");
    w->add_row("  sp  ", "  line one\nline two\n");
    w->add_row("ar", QString::fromUtf8("مرحبا {ENTER}"));
    click(w, "save");
    EXPECT_EQ(stored("default"), ojson::parse(R"([["sp","  line one\nline two\n"],["ar","مرحبا {ENTER}"]])"));
    EXPECT_EQ(engine.map_pairs(), (Pairs{{"sp", "  line one\nline two\n"}, {"ar", "مرحبا {ENTER}"}}));
    EXPECT_EQ(w->rows().size(), 3u);
}

// A write that fails shows an error box naming the file and the reason;
// Save then shows no "Saved." and leaves the engine as it was.
TEST_F(ShortkeysWindowTest, FailedWritesAreShownWithTheFileAndTheReason) {
    ShortkeysUI* w = open();
    w->row_widgets(0).trigger->setText("new");
    // The file has to go first, because a folder of the same name takes its place. The entry
    // inside keeps that folder from being empty, so a rename cannot replace it.
    std::filesystem::remove(cfg());
    write_text(cfg() / "in the way", "");  // the rename cannot replace a folder
    click(w, "save");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, Kind::Error);
    EXPECT_EQ(messages[0].title, "Shortkeys");
    const QString start = QStringLiteral("Could not write %1:\n").arg(QString::fromStdString(cfg().string()));
    EXPECT_TRUE(messages[0].text.startsWith(start)) << messages[0].text.toStdString();
    // Checks just that something follows the fixed part, as the wording of the reason comes from
    // the system.
    EXPECT_GT(messages[0].text.size(), start.size()) << "and the reason";
    EXPECT_EQ(engine.map_pairs(), kDefaultPairs);
    EXPECT_EQ(w->rows()[0].trigger, "new") << "the edit stays in the window";

    // Every action that writes says so.
    QTest::mouseClick(w->boundary_box(), Qt::LeftButton);
    names = {QString("B")};
    click(w, "add_profile");
    // One message from the Save, one from the boundary box and one from the new profile.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_TRUE(messages[1].text.startsWith(start));
    EXPECT_TRUE(messages[2].text.startsWith(start));

    // remove_all is needed here because the path is now a folder with something in it.
    std::filesystem::remove_all(cfg());
    click(w, "save");
    EXPECT_EQ(messages.back().text, "Saved.") << "once the file can be written again";
}

// A write that stops half-way, as on a full disk (here the file size limit):
// the old file stays whole, and even the opening's write is reported.
TEST_F(ShortkeysWindowTest, AWriteThatStopsHalfWayIsReportedAndLosesNothing) {
    write_text(cfg(), written_form(default_old_schema()));
    const std::string before = read_text(cfg());
    // Set after the good file is written, so the limit hits just the window's own writes. The
    // default text does not fit in it, so the write at opening fails as well as the Save.
    test::FileSizeLimit full(40);
    ASSERT_TRUE(full.ok());
    ShortkeysUI* w = open();
    QApplication::processEvents();  // the opening's report comes once the window is up
    w->add_row("more", "text");
    click(w, "save");
    full.lift();
    // One report from the opening and one from Save.
    ASSERT_EQ(messages.size(), 2u);
    for (const Message& m : messages)
        EXPECT_EQ(m.text, QStringLiteral("Could not write %1:\nFile too large").arg(QString::fromStdString(cfg().string())));
    EXPECT_EQ(read_text(cfg()), before);
    // Counts the entries in the folder. One means that the settings file stands alone, with no
    // half-written file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "addons"), {}), 1) << "no temporary file";
}

// The file's "off_in" list and keys this program does not know survive the
// opening and a Save exactly; the "Off in" field shows the list, and an edit
// of it is stored and reaches the engine.
TEST_F(ShortkeysWindowTest, OffInListAndUnknownKeysSurviveOpeningAndSaving) {
    write_text(cfg(), R"({"active":"p","profiles":{"p":[["x","y"]]},"enabled":true,"off_in":["Notepad.exe"," Game.EXE ",7],)"
                      R"("theme":{"dark":[1,2]},"boundary_mode":false})");
    ShortkeysUI* w = open();
    // The field trims each name and leaves out the 7, which is not a string. The stored list keeps
    // both the spaces and the number until the field is really changed.
    EXPECT_EQ(w->off_in_field()->text(), "Notepad.exe, Game.EXE");
    EXPECT_EQ(file()["off_in"], ojson::parse(R"(["Notepad.exe"," Game.EXE ",7])"));
    EXPECT_EQ(file()["theme"], ojson::parse(R"({"dark":[1,2]})"));
    click(w, "save");
    EXPECT_EQ(file()["off_in"], ojson::parse(R"(["Notepad.exe"," Game.EXE ",7])")) << "the same list stays as stored";
    EXPECT_EQ(file()["theme"], ojson::parse(R"({"dark":[1,2]})"));
    // Differs from the stored "Notepad.exe" in case only, so the empty result also shows that
    // program names are compared without regard to case.
    kb.program = "notepad.EXE";
    kb.keys({"x"});
    EXPECT_THAT(kb.sent, ::testing::IsEmpty());
    w->off_in_field()->setText(QString::fromUtf8(" wish8.6 ,, ملف.exe"));
    // setText does not emit editingFinished, so the signal is sent by hand as if the user had left
    // the field. The text is split at commas, the parts are trimmed and empty ones dropped, which
    // leaves two names.
    emit w->off_in_field()->editingFinished();
    EXPECT_EQ(file()["off_in"], ojson::parse(R"(["wish8.6","ملف.exe"])"));
    EXPECT_EQ(file()["theme"], ojson::parse(R"({"dark":[1,2]})"));
    kb.keys({"x"});
    EXPECT_FALSE(kb.sent.empty()) << "notepad.exe is no longer listed";
}

// An option click must write the options together with the rows as last stored, not the rows on
// screen. Otherwise ticking a box would save half-finished edits.
TEST_F(ShortkeysWindowTest, BoundaryWritesTheOptionsButNotTheRowEdits) {
    ShortkeysUI* w = open();
    w->row_widgets(0).trigger->setText("zz");
    w->add_row("qq", "unsaved");
    QTest::mouseClick(w->boundary_box(), Qt::LeftButton);
    EXPECT_EQ(file()["boundary_mode"], true);
    EXPECT_EQ(stored("default"), ojson::parse(R"([["//","rodero"]])"));
    EXPECT_TRUE(engine.boundary());
    EXPECT_EQ(engine.map_pairs(), kDefaultPairs);
    EXPECT_EQ(w->rows().size(), 2u) << "the edits stay on screen";
}

TEST_F(ShortkeysWindowTest, UntickingEnabledStopsTheEngineAndTheNextOpeningLeavesItOff) {
    ShortkeysUI* w = open();
    QTest::mouseClick(w->enabled_box(), Qt::LeftButton);
    EXPECT_FALSE(engine.is_enabled());
    EXPECT_EQ(w->status_label()->text(), "Engine: OFF");
    EXPECT_EQ(file()["enabled"], false);
    close_window();
    w = open();
    EXPECT_FALSE(w->enabled_box()->isChecked());
    EXPECT_FALSE(engine.is_enabled());
    // The first opening made the one install. Opening again with "enabled" false in the file must
    // not add another.
    EXPECT_EQ(kb.installs, 1);
    QTest::mouseClick(w->enabled_box(), Qt::LeftButton);
    EXPECT_TRUE(engine.is_enabled());
    EXPECT_EQ(w->status_label()->text(), "Engine: ON");
}

// Here a keyboard is there but installing the hook fails, so the status is a plain "OFF", without
// the "not installed" text used when there is no keyboard.
TEST_F(ShortkeysWindowTest, FailedInstallReadsOff) {
    kb.fail_install = true;
    ShortkeysUI* w = open();
    EXPECT_FALSE(engine.is_enabled());
    EXPECT_EQ(w->status_label()->text(), "Engine: OFF");
}

TEST_F(ShortkeysWindowTest, AddProfile) {
    ShortkeysUI* w = open();
    names = {QString("default")};
    click(w, "add_profile");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, Kind::Error);
    EXPECT_EQ(messages[0].text, "Profile already exists.");
    EXPECT_EQ(combo_items(w), QStringList{"default"});
    EXPECT_EQ(asked, std::vector<QString>{"Add Profile|Profile name:|"});

    // A cancelled dialog and an empty name both end quietly: no profile is added and no message is
    // shown.
    names = {std::nullopt, QString()};
    click(w, "add_profile");
    click(w, "add_profile");
    EXPECT_EQ(combo_items(w), QStringList{"default"});

    names = {QString("B")};
    click(w, "add_profile");
    EXPECT_EQ(combo_items(w), (QStringList{"default", "B"}));
    EXPECT_EQ(w->cur(), "B");
    EXPECT_EQ(w->profile_box()->currentText(), "B");
    EXPECT_TRUE(w->rows().empty());
    // The engine follows the profile selected in the window, and a new one has no rows. The file
    // still names "default" as active, as the comparison below shows.
    EXPECT_TRUE(engine.map_pairs().empty());
    EXPECT_EQ(file(), ojson::parse(R"({"active":"default","profiles":{"default":[["//","rodero"]],"B":[]},
                                       "enabled":true,"boundary_mode":false})"));
}

// Selecting a profile changes the rows and the engine but not "active" in the file. So closing
// leaves the engine on "B", while the next opening reads the file and goes back to "default".
TEST_F(ShortkeysWindowTest, SelectionIsNeverStoredAndReopeningReturnsToActive) {
    ShortkeysUI* w = open();
    names = {QString("B")};
    click(w, "add_profile");
    w->add_row("bb", "from B");
    click(w, "save");
    select(w, "default");
    EXPECT_EQ(engine.map_pairs(), kDefaultPairs);
    w->row_widgets(0).trigger->setText("unsaved edit");
    select(w, "B");
    EXPECT_EQ(engine.map_pairs(), (Pairs{{"bb", "from B"}}));
    select(w, "default");
    EXPECT_EQ(row_texts(w)[0].first, "//") << "switching profiles drops unsaved edits";
    select(w, "B");
    EXPECT_EQ(file()["active"], "default");
    close_window();
    EXPECT_EQ(engine.map_pairs(), (Pairs{{"bb", "from B"}})) << "the engine outlives the window";
    EXPECT_TRUE(engine.is_enabled());

    w = open();
    EXPECT_EQ(w->cur(), "default");
    EXPECT_EQ(engine.map_pairs(), kDefaultPairs);
}

TEST_F(ShortkeysWindowTest, RenameDefaultThenDeleteTheLastProfile) {
    ShortkeysUI* w = open();
    w->row_widgets(0).replacement->setPlainText("unsaved");
    names = {QString("main")};
    click(w, "rename");
    EXPECT_EQ(asked.back(), "Rename Profile|New name for 'default':|default");
    EXPECT_EQ(combo_items(w), QStringList{"main"});
    EXPECT_EQ(w->cur(), "main");
    EXPECT_EQ(row_texts(w)[0].second, "unsaved") << "rename keeps the rows on screen";
    // The profile takes its stored rows along under the new name, without the edit on screen, and
    // "active" follows because it named the old profile.
    EXPECT_EQ(file(), ojson::parse(R"({"active":"main","profiles":{"main":[["//","rodero"]]},
                                       "enabled":true,"boundary_mode":false})"));

    yes_no = {false};
    click(w, "delete");
    EXPECT_EQ(questions, std::vector<QString>{"Delete profile 'main'?"});
    EXPECT_EQ(combo_items(w), QStringList{"main"});

    yes_no = {true};
    click(w, "delete");
    // With the last profile gone the box has no entry to select, so its index is -1 and "default"
    // appears as placeholder text. Rows and engine are empty, while the file gets the default
    // content again.
    EXPECT_TRUE(combo_items(w).isEmpty());
    EXPECT_EQ(w->cur(), "default");
    EXPECT_EQ(w->profile_box()->currentIndex(), -1);
    EXPECT_EQ(w->profile_box()->placeholderText(), "default");
    EXPECT_TRUE(w->rows().empty());
    EXPECT_TRUE(engine.map_pairs().empty());
    EXPECT_EQ(read_text(cfg()), written_form(default_old_schema()));

    // Deleting "default" is refused, whether or not it is stored.
    click(w, "delete");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, Kind::Warning);
    EXPECT_EQ(messages[0].text, "Cannot delete the default profile.");
}

TEST_F(ShortkeysWindowTest, RenameRefusals) {
    ShortkeysUI* w = open();
    names = {QString("B")};
    click(w, "add_profile");
    select(w, "default");
    const std::string before = read_text(cfg());

    // One answer for each click: a name in use, a cancel, an empty name and the unchanged name.
    // Only the first earns a message; none of them writes the file.
    names = {QString("B"), std::nullopt, QString(), QString("default")};
    for (int i = 0; i < 4; ++i) click(w, "rename");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Profile already exists.");
    EXPECT_EQ(combo_items(w), (QStringList{"default", "B"}));
    EXPECT_EQ(read_text(cfg()), before);
}

TEST_F(ShortkeysWindowTest, RowsAddAndRemove) {
    ShortkeysUI* w = open();
    click(w, "add");
    ASSERT_EQ(w->rows().size(), 2u);
    EXPECT_EQ(w->rows()[1].trigger, "");
    QPushButton* remove = w->row_widgets(0).frame->findChild<QPushButton*>("remove");
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), QString::fromUtf8("✕"));
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_EQ(w->rows().size(), 1u);
    // The first row had "//", so an empty trigger shows that the button removed its own row and
    // not the new one.
    EXPECT_EQ(w->rows()[0].trigger, "");
}

// Types text as a keyboard would, any character (QTest's clicks take ASCII only).
void type_into(QWidget* w, const QString& text) {
    // Sends one QChar per key press. A character outside the Basic Multilingual Plane would arrive
    // as two halves; the texts used here have none.
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

// Tab types a tab into a replacement box; Ctrl+Tab moves on to the next
// field and Ctrl+Shift+Tab back, typing nothing.
TEST_F(ShortkeysWindowTest, CtrlTabLeavesAReplacementBoxThatTabTypesInto) {
    ShortkeysUI* w = open();
    // A widget has the focus only while its window is the active one, so without this the waits
    // for hasFocus() could time out.
    QApplication::setActiveWindow(w);
    QPlainTextEdit* box = w->row_widgets(0).replacement;
    box->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }, 2000));
    const QString before = box->toPlainText();
    box->moveCursor(QTextCursor::End);
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_EQ(box->toPlainText(), before + QLatin1Char('\t'));
    EXPECT_TRUE(box->hasFocus());

    QTest::keyClick(box, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_FALSE(box->hasFocus()) << "Ctrl+Tab moves the focus on";
    EXPECT_EQ(box->toPlainText(), before + QLatin1Char('\t'));
    QWidget* next = QApplication::focusWidget();
    ASSERT_NE(next, nullptr);

    box->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }, 2000));
    // Qt reports Tab with Shift held as Key_Backtab, so Key_Tab with the Shift modifier would not
    // match what a keyboard sends.
    QTest::keyClick(box, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(box->hasFocus()) << "Ctrl+Shift+Tab moves the focus back";
    EXPECT_NE(QApplication::focusWidget(), next) << "back is not the way on";
    EXPECT_EQ(box->toPlainText(), before + QLatin1Char('\t'));
}

// What was loaded is saved as it was; what was typed is saved as typed.
TEST_F(ShortkeysWindowTest, SaveKeepsLoadedTextExactlyAndTypedTextAsTyped) {
    // A no-break space, a line separator and two kinds of line end, which a text box would not all
    // give back unchanged. This row is never touched, so Save must write the loaded string and not
    // read it back from the box.
    const std::string odd = "x\u00a0y\u2028z\r\nw\rv";
    ojson data = default_old_schema();
    data["profiles"]["default"] = ojson::array({ojson::array({"a", odd}), ojson::array({"b", "plain"}),
                                                ojson::array({"c", "edit\u00a0me"})});
    write_text(cfg(), written_form(data));
    ShortkeysUI* w = open();
    QPlainTextEdit* box = w->row_widgets(1).replacement;
    box->moveCursor(QTextCursor::End);
    // The second row checks typed special characters and the third an edit beside a loaded
    // no-break space. Return is stored as a plain "\n", while the typed spaces keep their own code
    // points.
    type_into(box, QString::fromUtf8(" \u00a0typed"));
    QTest::keyClick(box, Qt::Key_Return);
    type_into(box, QString::fromUtf8("next\u2003line"));
    QPlainTextEdit* third = w->row_widgets(2).replacement;
    third->moveCursor(QTextCursor::End);
    QTest::keyClicks(third, "!");
    click(w, "save");
    EXPECT_EQ(stored("default"), ojson::array({ojson::array({"a", odd}),
                                               ojson::array({"b", "plain \u00a0typed\nnext\u2003line"}),
                                               ojson::array({"c", "edit\u00a0me!"})}));
    EXPECT_EQ(engine.map_pairs()[0].second, odd);
}

TEST(ReplacementText, TypedAndShownForms) {
    QPlainTextEdit box;
    box.setPlainText(QString::fromUtf8("x\u00a0y\u2028z\nw"));
    EXPECT_EQ(typed_text(&box), QString::fromUtf8("x\u00a0y\u2028z\nw")) << "toPlainText would give spaces";
    // Each kind of line end becomes one "\n", and the pair "\r\n" counts as a single line end, so
    // no blank line appears after "a".
    EXPECT_EQ(shown_text(QStringLiteral("a\r\nb\rc\nd")), QStringLiteral("a\nb\nc\nd"));
}

// Widgets exist just for the rows in view and are few whatever the length of the profile. The row
// data lives apart from them, so an edit must survive its row scrolling out of view.
TEST_F(ShortkeysWindowTest, AFiveThousandRowProfileIsShownByAFewCards) {
    ojson data = default_old_schema();
    ojson big = ojson::array();
    for (int i = 0; i < 5000; ++i) big.push_back(ojson::array({"t" + std::to_string(i), "r" + std::to_string(i)}));
    data["profiles"]["big"] = big;
    data["active"] = "big";
    write_text(cfg(), written_form(data));
    ShortkeysUI* w = open();
    w->resize(740, 560);
    QApplication::processEvents();
    ASSERT_EQ(w->rows().size(), 5000u);
    EXPECT_TRUE(w->limit_note()->text().contains("4950 rows are over the limit"));
    EXPECT_LT(w->row_cards(), 30) << "only the rows in view have widgets";
    EXPECT_EQ(engine.map_pairs().size(), 5000u) << "the engine runs the stored expansions";

    // Asking for a row's widgets also brings that row into view, as the visibility check shows.
    // Ask again after moving elsewhere in place of keeping the old pointers: with so few cards,
    // one may be showing another row by then.
    ShortkeysUI::RowWidgets last = w->row_widgets(4999);
    ASSERT_NE(last.trigger, nullptr);
    EXPECT_TRUE(last.frame->isVisible());
    EXPECT_EQ(last.trigger->text(), "t4999");
    EXPECT_EQ(last.replacement->toPlainText(), "r4999");
    last.trigger->setText("edited");
    ShortkeysUI::RowWidgets first = w->row_widgets(0);
    EXPECT_EQ(first.trigger->text(), "t0");
    EXPECT_EQ(w->row_widgets(4999).trigger->text(), "edited") << "edits stay with their row";
    EXPECT_LT(w->row_cards(), 30);

    w->remove_row(0);
    EXPECT_EQ(w->rows().size(), 4999u);
    EXPECT_EQ(w->row_widgets(0).trigger->text(), "t1");
    const std::string before = read_text(cfg());
    yes_no = {true};
    click(w, "save");
    // 5000 rows less the one removed leaves 4999, which is 4949 over the limit of 50.
    EXPECT_EQ(questions, std::vector<QString>{
                             "Only the first 50 replacements are kept; 4949 rows will be removed. Save anyway?"});
    EXPECT_EQ(read_text(dir / "addons" / "shortkeys.json.bak"), before) << "all 5,000 rows kept beside it";
    EXPECT_EQ(stored("big").size(), 50u) << "Save keeps the first fifty";
    EXPECT_EQ(stored("big")[0], ojson::array({"t1", "r1"}));
}

TEST_F(ShortkeysWindowTest, TheListShowsTheWindowBackgroundAroundTheCards) {
    // The main window carries a style sheet, which reaches its child windows.
    root.setObjectName("root");
    // The selector matches root alone, so its colour must not be what appears behind the cards of
    // the child window.
    root.setStyleSheet("QWidget#root { background-color: #0a0f1a; }");
    ShortkeysUI* w = open();
    w->resize(740, 560);
    QApplication::processEvents();
    const QImage img = w->row_list()->viewport()->grab().toImage();
    EXPECT_EQ(img.pixelColor(1, 1), QColor(palette::addon_base)) << "in the gap around the first card";
    // The list has a single short row, so a point two pixels above the bottom edge lies below the
    // last card.
    EXPECT_EQ(img.pixelColor(img.width() / 2, img.height() - 2), QColor(palette::addon_base)) << "below the last card";
    const QImage card = w->row_widgets(0).frame->grab().toImage();
    EXPECT_EQ(card.pixelColor(2, 2), QColor(palette::addon_card)) << "the card itself";
}

TEST_F(ShortkeysWindowTest, TheWheelOverTheListScrollsTheList) {
    ojson data = default_old_schema();
    ojson many = ojson::array();
    for (int i = 0; i < 40; ++i) many.push_back(ojson::array({"t" + std::to_string(i), "short"}));
    // Row 40, after the forty short ones. Its eight lines do not fit in the box, so that box has
    // something of its own to scroll.
    many.push_back(ojson::array({"long", "1\n2\n3\n4\n5\n6\n7\n8"}));
    data["profiles"]["default"] = many;
    write_text(cfg(), written_form(data));
    ShortkeysUI* w = open();
    w->resize(740, 560);
    QApplication::processEvents();
    QAbstractScrollArea* list = w->row_list();
    ShortkeysUI::RowWidgets row = w->row_widgets(0);
    EXPECT_EQ(WheelRouter::pick_frame_under_cursor(row.frame, nullptr).widget, list);
    EXPECT_EQ(WheelRouter::pick_frame_under_cursor(row.trigger, nullptr).widget, list);
    EXPECT_EQ(WheelRouter::pick_frame_under_cursor(row.replacement->viewport(), nullptr).widget, list)
        << "a box with nothing to scroll leaves the wheel to the list";
    ShortkeysUI::RowWidgets tall = w->row_widgets(40);
    // Gives the row that has just come into view a chance to be laid out, since whether its box
    // overflows depends on its final size.
    QApplication::processEvents();
    EXPECT_EQ(WheelRouter::pick_frame_under_cursor(tall.replacement->viewport(), nullptr).widget,
              static_cast<QAbstractScrollArea*>(tall.replacement))
        << "a box that overflows scrolls itself";

    // The last argument replaces the lookup of the widget under the cursor, so the position passed
    // to on_wheel does not matter.
    WheelRouter router(nullptr, nullptr, [&](const QPoint&) { return row.frame; });
    QScrollBar* bar = list->verticalScrollBar();
    // Starts at the bottom, because a positive delta scrolls up and there must be room to move.
    // One standard notch of 120 is expected to move the bar by a single step.
    bar->setValue(bar->maximum());
    const int start = bar->value();
    EXPECT_TRUE(router.on_wheel(QPoint(), 120));
    EXPECT_EQ(bar->value(), start - bar->singleStep());
}

TEST(AskNameDialog, OkReturnsStrippedText) {
    // ask_name_dialog blocks until the dialog closes, so the timer is set first and its function
    // runs inside the dialog's own event loop. The other dialog tests work the same way.
    QTimer::singleShot(0, [&] {
        QWidget* dlg = QApplication::activeModalWidget();
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), "Rename Profile");
        auto* entry = dlg->findChild<QLineEdit*>("name");
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->text(), "old");
        entry->setText("  new name  ");
        QTest::mouseClick(dlg->findChild<QPushButton*>("ok"), Qt::LeftButton);
    });
    EXPECT_EQ(ask_name_dialog(nullptr, "Rename Profile", "New name for 'old':", "old"), QString("new name"));
}

// Return in the entry (or on OK) confirms, as OK does; on Cancel it cancels.
TEST(AskNameDialog, ReturnConfirms) {
    struct Case {
        Qt::Key key;
        const char* focus;
        std::optional<QString> result;
    };
    // Key_Return is the main key and Key_Enter the one on the number pad. The last case has the
    // same text in the entry, so its empty result comes from the focused button alone.
    const Case cases[] = {{Qt::Key_Return, "name", QString("typed")},
                          {Qt::Key_Enter, "name", QString("typed")},
                          {Qt::Key_Return, "ok", QString("typed")},
                          {Qt::Key_Return, "cancel", std::nullopt}};
    for (const Case& c : cases) {
        // Capturing c by reference is fine here, because the dialog call below does not return
        // until this function has closed the dialog.
        QTimer::singleShot(0, [&] {
            QWidget* dlg = QApplication::activeModalWidget();
            ASSERT_NE(dlg, nullptr);
            dlg->findChild<QLineEdit*>("name")->setText(" typed ");
            QWidget* target = dlg->findChild<QWidget*>(QLatin1String(c.focus));
            target->setFocus();
            QTest::keyClick(target, c.key);
            if (dlg->isVisible()) dlg->close();  // so that a failure does not hang
        });
        EXPECT_EQ(ask_name_dialog(nullptr, "Add Profile", "Profile name:", ""), c.result) << c.focus;
    }
}

// A plain QDialog closes on Escape, which would throw away the typed name. The key goes to the
// entry and to the dialog itself, since either could handle it.
TEST(AskNameDialog, EscapeDoesNothing) {
    bool stayed_open = false;
    QTimer::singleShot(0, [&] {
        QWidget* dlg = QApplication::activeModalWidget();
        ASSERT_NE(dlg, nullptr);
        auto* entry = dlg->findChild<QLineEdit*>("name");
        entry->setText("kept");
        QTest::keyClick(entry, Qt::Key_Escape);
        QTest::keyClick(dlg, Qt::Key_Escape);
        // Noted before OK is clicked, because after that click the dialog is closed either way.
        stayed_open = dlg->isVisible();
        QTest::mouseClick(dlg->findChild<QPushButton*>("ok"), Qt::LeftButton);
    });
    EXPECT_EQ(ask_name_dialog(nullptr, "Add Profile", "Profile name:", ""), QString("kept"));
    EXPECT_TRUE(stayed_open);
}

TEST(AskNameDialog, CancelReturnsNothing) {
    QTimer::singleShot(0, [] {
        QWidget* dlg = QApplication::activeModalWidget();
        ASSERT_NE(dlg, nullptr);
        dlg->findChild<QLineEdit*>("name")->setText("typed");
        QTest::mouseClick(dlg->findChild<QPushButton*>("cancel"), Qt::LeftButton);
    });
    // std::nullopt and not an empty string, so the caller can tell a cancel from a confirmed empty
    // entry, and the typed text is dropped.
    EXPECT_EQ(ask_name_dialog(nullptr, "Add Profile", "Profile name:", ""), std::nullopt);
}

}  // namespace
}  // namespace zorv
