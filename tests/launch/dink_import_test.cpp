// The Dink import and the screenshots folder with a fake UI, clipboard,
// window focus and runner, and a package folder of the test's own.
#include "launch/dink_import.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <future>
#include <thread>

#include "launch/provisioning.h"
#include "platform/file_io.h"
#include "core/json_read.h"
#include "platform/utf8.h"
#include "platform/win_paths.h"
#include "core/system_tools.h"
#include "support/scoped_env.h"
#include "support/fake_runner.h"
#include "support/fake_ui.h"
#include "support/temp_dir.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;
using test::FakeRunner;
using test::ShownBox;
using test::write_text;

// The text expected on the clipboard. SetUp writes it to the file with blanks and line ends around
// it, so comparing with this constant also checks the trimming.
const std::string kText = "{\n  \"discordWebhook\": \"https://discord.invalid/webhook-placeholder\"\n}";
// Shown both when the client can't be brought to the front and when another window takes the front
// later, between the keys.
const std::string kFocusFailed = "مش قادر أعمل Focus على RuneLite.\nافتحه قدامك وجرب تاني.";

// Records, in one list shared with the fakes below, what happened in order.
struct Events {
    // Needed by the test that runs two imports on two threads. Reading the list without the lock
    // is fine only while no import is running, as after a join.
    std::mutex mu;
    std::vector<std::string> list;
    void add(std::string e) {
        std::lock_guard<std::mutex> lock(mu);
        list.push_back(std::move(e));
    }
};

class FakeClipboard : public ClipboardAccess {
public:
    explicit FakeClipboard(Events& ev) : ev_(ev) {}
    bool set_text(const std::string& utf8, std::string* error) override {
        // Recorded before the refusal, so the list shows the attempt even when nothing was set.
        ev_.add("clipboard");
        if (refuse) {
            if (error) *error = "held by another program";
            return false;
        }
        std::lock_guard<std::mutex> lock(mu_);
        text_ = utf8;
        return true;
    }
    // Stays without a value until a set succeeds, which lets a test tell an untouched clipboard
    // from one that holds an empty text.
    std::optional<std::string> text() override {
        std::lock_guard<std::mutex> lock(mu_);
        return text_;
    }
    bool refuse = false;

private:
    Events& ev_;
    std::mutex mu_;
    std::optional<std::string> text_;
};

// Windows of processes: pids with a visible window come to the front when
// asked; `steal_to` is a process whose window takes the front after that.
class FakeFocus : public WindowFocus {
public:
    explicit FakeFocus(Events& ev) : ev_(ev) {}
    // Returns true even when steal_to has taken the front, so success here does not prove that the
    // right window has it. With pid 900 and steal_to 4242 the front is 4242, and only the later
    // question to foreground_window_pid() reveals that.
    bool focus_window_for_pid(std::uint32_t pid) override {
        ev_.add("focus " + std::to_string(pid));
        if (!windows.count(pid)) return false;
        front_ = steal_to ? steal_to : pid;
        return true;
    }
    std::uint32_t foreground_window_pid() override {
        // Each question is recorded, so the expected lists can require a check directly before
        // every group of keys.
        ev_.add("front?");
        return front_;
    }
    // Another program's window comes to the front.
    void raise(std::uint32_t pid) { front_ = pid; }
    std::set<std::uint32_t> windows;
    std::uint32_t steal_to = 0;

private:
    Events& ev_;
    std::atomic<std::uint32_t> front_{0};
};

// Types by recording the keys in the shared list.
class FakeKeyboard : public KeyboardFacility {
public:
    explicit FakeKeyboard(Events& ev) : ev_(ev) {}
    bool available() const override { return available_; }
    Result<KeyHookHandle> install(KeyHandler) override { return fail("no hook here"); }
    void remove(KeyHookHandle) override {}
    Status press(const std::string& combo) override {
        if (!fail_with.empty()) return fail(fail_with);
        ev_.add("press " + combo);
        return {};
    }
    Status type_text(const std::string& utf8) override {
        if (!fail_with.empty()) return fail(fail_with);
        ev_.add("type " + utf8);
        return {};
    }
    bool available_ = true;
    std::string fail_with;

private:
    Events& ev_;
};

// What typing the keys into a window in front looks like.
const std::vector<std::string> kTyped = {"front?",     "press enter", "sleep 80ms",  "front?", "type ::dinkimport",
                                         "sleep 80ms", "front?",      "press enter", "sleep 300ms", "front?"};

// Takes the first list by value and returns the extended copy, so kTyped stays unchanged and calls
// can be nested to chain several runs.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class DinkImport : public ::testing::Test {
protected:
    // Every command gets the same answer and the same event, since the clipboard script is the
    // only one an import may start. The result is read when the command runs, so a test can
    // replace clipboard_script_result beforehand.
    DinkImport()
        : runner([this](const Command&) {
              events.add("powershell clipboard");
              return clipboard_script_result;
          }) {}

    void SetUp() override { write_text(tmp / "dinkimports.txt", "\n  " + kText + "  \r\n\t"); }

    // The pointers and lambdas refer to the fixture, so each copy shares the same fakes and sees
    // later changes to census or sticky. A test may replace single callbacks in its copy, as the
    // test with two imports does.
    DinkImportDeps deps() {
        DinkImportDeps d;
        d.ui = &ui;
        d.runner = &runner;
        d.clipboard = &clipboard;
        d.focus = &focus;
        d.keyboard = &keyboard;
        // Looks only in the test's own folder and reports a missing file as an empty string, so
        // the missing-file case needs nothing but the file's removal.
        d.find_packaged_file = [this](const std::string& fname) {
            fs::path p = tmp / fname;
            return fs::is_regular_file(p) ? p.string() : std::string();
        };
        d.list_runelite_pids = [this](const std::string& u) {
            events.add("census " + u);
            return census;
        };
        d.read_sticky_pid = [this](const std::string& u) {
            events.add("sticky " + u);
            return sticky;
        };
        d.sleep = [this](double s) {
            // No real waiting takes place; the length goes into the list instead. Adding 0.5
            // rounds to the nearest millisecond, so 0.15 s reads as 150ms even if the product
            // falls just below 150.
            events.add("sleep " + std::to_string(static_cast<int>(s * 1000 + 0.5)) + "ms");
            // The counter goes up before the comparison, so the first sleep is number 1 and the
            // default raise_at_sleep of 0 never matches. 4242 is the id of no client in these
            // tests, so the next check of the front must fail.
            if (++sleeps == raise_at_sleep) focus.raise(4242);
        };
        return d;
    }

    std::vector<ShownBox> boxes() { return ui.boxes; }
    // Keeps only what was typed, in order, and leaves out the checks, sleeps and lookups between
    // the keys.
    std::vector<std::string> keys_sent() {
        std::lock_guard<std::mutex> lock(events.mu);
        std::vector<std::string> out;
        for (const std::string& e : events.list)
            if (e.starts_with("press ") || e.starts_with("type ")) out.push_back(e);
        return out;
    }

    test::TempDir tmp;
    Events events;
    test::FakeUi ui;
    FakeClipboard clipboard{events};
    FakeFocus focus{events};
    FakeKeyboard keyboard{events};
    int sleeps = 0;
    int raise_at_sleep = 0;  // another window comes to the front during this sleep (1: the 150 ms)
    CommandResult clipboard_script_result = FakeRunner::ok("");
    FakeRunner runner;
    // By default one client runs and no sticky id is stored, so 900 is the process chosen.
    std::vector<Pid> census = {900};
    Pid sticky = 0;
};

TEST_F(DinkImport, PutsTheTrimmedTextOnTheClipboardFocusesWaitsTypesAndLogs) {
    focus.windows = {900};
    // The blanks around the name must be gone in the census lookup, the sticky lookup and the log
    // line alike.
    dink_imports_for_user("  skiller01 \t", deps());
    EXPECT_EQ(boxes(), std::vector<ShownBox>{});
    EXPECT_EQ(ui.lines, std::vector<std::string>{"[OK] Dink Imports applied for skiller01\n"});
    // Comparing the optional with a string is true only if a text was set and is equal, so this
    // also fails when the clipboard was never written.
    EXPECT_EQ(clipboard.text(), kText);
    // Every key group right after its own check of the window in front, and
    // no command started for the keys.
    EXPECT_EQ(events.list, joined({"clipboard", "census skiller01", "sticky skiller01", "focus 900", "sleep 150ms"},
                                  kTyped));
    EXPECT_TRUE(runner.commands.empty());
}

// A window that comes to the front at any moment of the import gets no key:
// the typing stops before the next group and the log says how far it came.
TEST_F(DinkImport, AWindowRaisedDuringTheImportGetsNothingAndThereIsNoOk) {
    struct Case {
        int raise_at_sleep;
        std::vector<std::string> typed;
        std::string line;
    };
    // Sleep 1 is the 150 ms after the focus, sleep 2 the 80 ms after the first Enter and sleep 3
    // the 80 ms after the command. The check that follows each of them sees 4242, so the keys
    // typed by then are 0, 1 and 2 groups.
    const std::vector<Case> cases = {
        {1, {}, "before anything was typed"},
        {2, {"press enter"}, "after Enter was typed; nothing more was typed"},
        {3, {"press enter", "type ::dinkimport"}, "after Enter and ::dinkimport were typed; nothing more was typed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raise_at_sleep);
        events.list.clear();
        ui.lines.clear();
        ui.boxes.clear();
        // The sleeps are counted across imports. Without the reset, the second case would begin at
        // 1 and its window would come up one sleep too early.
        sleeps = 0;
        raise_at_sleep = c.raise_at_sleep;
        focus.windows = {900};
        dink_imports_for_user("skiller01", deps());
        // The list must end where the window came up. One more entry would mean that a key went to
        // the other window.
        EXPECT_EQ(keys_sent(), c.typed);
        EXPECT_EQ(ui.lines, std::vector<std::string>{"[ERROR] Dink import for skiller01 stopped: another window came "
                                                     "to the front " + c.line + ".\n"});
        EXPECT_EQ(boxes(), (std::vector<ShownBox>{{"native-error", "Focus failed", kFocusFailed}}));
    }
}

struct FileCase {
    const char* what;
    std::optional<std::string> content;  // nullopt: no file
    ShownBox box;
    // A read error ends with the reason of the failure, whose wording is not fixed here, so for
    // those rows only the beginning of the text is compared.
    bool box_text_is_prefix;
};

// The file is read and checked in full before anything else happens. A refusal therefore leaves
// the clipboard as it was, asks for no census and sends no key.
TEST_F(DinkImport, FileRefusalsShowTheirBoxAndLeaveTheClipboardAlone) {
    const std::string read_error = "مش قادر أقرا dinkimports.txt\n";
    // The bytes C2 A0 are a no-break space in UTF-8, which counts as blank like the others. D8 at
    // the end opens a two-byte character whose second byte is absent. The last row is one byte
    // over the limit, the smallest size that is refused for its length.
    const std::vector<FileCase> cases = {
        {"missing", std::nullopt, {"native-error", "Missing file", "dinkimports.txt مش موجود جنب البرنامج."}, false},
        {"empty", "", {"native-error", "Empty", "dinkimports.txt فاضي."}, false},
        {"blanks and line ends", " \r\n\t \n\xC2\xA0 \r\n", {"native-error", "Empty", "dinkimports.txt فاضي."}, false},
        {"only a byte-order mark", "\xEF\xBB\xBF  \n", {"native-error", "Empty", "dinkimports.txt فاضي."}, false},
        {"invalid UTF-8", "{\"a\": \"\xFF\xFE\"}", {"native-error", "Read error", read_error}, true},
        {"truncated UTF-8 at the end", "{\"a\": 1}\xD8", {"native-error", "Read error", read_error}, true},
        {"larger than an import text", std::string(kDinkImportsMaxBytes + 1, 'x'),
         {"native-error", "Read error", read_error}, true},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the file of SetUp or of the previous row, so a row without content really has
        // none. Removing a file that does not exist is no error.
        fs::remove(tmp / "dinkimports.txt");
        if (c.content) write_text(tmp / "dinkimports.txt", *c.content);
        ui.boxes.clear();
        events.list.clear();
        // A client is ready to be focused, so the empty event list below is due to the file alone.
        focus.windows = {900};
        dink_imports_for_user("skiller01", deps());
        // Stops the test here if no box was shown, since the next lines read the first one.
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].kind, c.box.kind);
        EXPECT_EQ(ui.boxes[0].title, c.box.title);
        if (c.box_text_is_prefix) {
            EXPECT_TRUE(ui.boxes[0].msg.starts_with(c.box.msg)) << ui.boxes[0].msg;
            // The text must be longer than the fixed beginning; a bare prefix would leave the user
            // without the reason.
            EXPECT_GT(ui.boxes[0].msg.size(), c.box.msg.size()) << "the failure's text follows";
        } else {
            EXPECT_EQ(ui.boxes[0].msg, c.box.msg);
        }
        EXPECT_EQ(events.list, std::vector<std::string>{}) << "nothing set, looked up or typed";
        EXPECT_FALSE(clipboard.text().has_value());
        EXPECT_TRUE(runner.commands.empty());
        EXPECT_TRUE(ui.lines.empty());
    }
}

TEST_F(DinkImport, AByteOrderMarkIsNoPartOfTheText) {
    // The mark stands before the text and is not whitespace, so it has to be removed in a step of
    // its own. Left in, it would become the first character on the clipboard.
    write_text(tmp / "dinkimports.txt", "\xEF\xBB\xBF" + kText + "\n");
    focus.windows = {900};
    dink_imports_for_user("skiller01", deps());
    EXPECT_EQ(clipboard.text(), kText);
}

TEST_F(DinkImport, ASeveralHundredKilobyteTextIsHandedOverWhole) {
    // More than 600 KiB, yet within kDinkImportsMaxBytes. The Arabic word at the end takes several
    // bytes per letter, so the comparison would show both a cut tail and a damaged encoding.
    std::string big = "{\"k\": \"" + std::string(600 * 1024, 'a') + "\", \"ar\": \"سلام\"}";
    write_text(tmp / "dinkimports.txt", big);
    focus.windows = {900};
    dink_imports_for_user("skiller01", deps());
    EXPECT_EQ(clipboard.text(), big);
    EXPECT_EQ(ui.lines.size(), 1u);
}

// The name is trimmed to nothing and the import returns before it touches the file or the
// clipboard, without even a box.
TEST_F(DinkImport, ABlankNameDoesNothingAtAll) {
    dink_imports_for_user(" \t ", deps());
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(events.list.empty());
    EXPECT_TRUE(ui.lines.empty());
}

TEST_F(DinkImport, NoClientShowsTheRuneLiteBoxWithTheClipboardAlreadySet) {
    census = {};
    dink_imports_for_user(" skiller01 ", deps());
    EXPECT_EQ(boxes(), (std::vector<ShownBox>{{"native-error", "RuneLite", "RuneLite مش شغال لليوزر: skiller01"}}));
    EXPECT_EQ(clipboard.text(), kText);
    // With an empty census the sticky id is not asked for, because it counts only as a member of
    // the census.
    EXPECT_EQ(events.list, (std::vector<std::string>{"clipboard", "census skiller01"}));
    EXPECT_TRUE(ui.lines.empty());
}

TEST_F(DinkImport, WhenTheClipboardRefusesPowerShellSetsItFromStandardInput) {
    clipboard.refuse = true;
    census = {};
    dink_imports_for_user("skiller01", deps());
    ASSERT_GE(runner.commands.size(), 1u);
    const Command& c = runner.commands[0];
    EXPECT_EQ(c.program, system_tool_path("powershell.exe"));
    EXPECT_EQ(c.args, (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass",
                                                "-Command", dink_clipboard_script()}));
    // The text travels through standard input, so its quotes, braces and line ends need no
    // escaping, and the script stays the same whatever the file holds.
    EXPECT_EQ(c.stdin_data, kText);
    EXPECT_EQ(dink_clipboard_script().find("discord"), std::string::npos) << "the text is data, not script";
    EXPECT_FALSE(c.capture);
    EXPECT_EQ(c.timeout_s, 8.0);
    // The direct way is tried first, and PowerShell runs only after its refusal. The census
    // follows in either case, so the fallback does not change the later steps.
    EXPECT_EQ(events.list, (std::vector<std::string>{"clipboard", "powershell clipboard", "census skiller01"}));
}

TEST_F(DinkImport, AFailedPowerShellClipboardIsIgnored) {
    clipboard.refuse = true;
    clipboard_script_result = FakeRunner::fail(1, "Set-Clipboard failed");
    focus.windows = {900};
    dink_imports_for_user("skiller01", deps());
    // Its result is not read; the import goes on to the keys.
    EXPECT_EQ(keys_sent().size(), 3u);
    // The OK line tells that the keys were typed. It does not depend on the exit code of the
    // clipboard script, which is 1 here.
    EXPECT_EQ(ui.lines, std::vector<std::string>{"[OK] Dink Imports applied for skiller01\n"});
}

struct PickCase {
    std::vector<Pid> census;
    Pid sticky;
    Pid focused;
};

TEST_F(DinkImport, TheStickyProcessIsFocusedWhenTheCensusHoldsItElseTheLargest) {
    // The rows differ in order on purpose: neither the first nor the last entry may win by its
    // place. The sticky id wins if it is listed, and otherwise the largest id does, so {500, 900}
    // with 42 gives 900.
    const std::vector<PickCase> cases = {
        {{500, 900}, 500, 500},
        {{900, 500}, 500, 500},
        {{500, 900}, 0, 900},
        {{500, 900}, 42, 900},   // a sticky id outside the census (another account's client)
        {{900, 500, 700}, 0, 900},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "sticky " << c.sticky);
        census = c.census;
        sticky = c.sticky;
        // All candidates have a window. A wrong choice would thus be focused and appear in the
        // list, instead of ending in the box for a failed focus.
        focus.windows = {500, 700, 900};
        events.list.clear();
        dink_imports_for_user("skiller01", deps());
        EXPECT_EQ(std::count(events.list.begin(), events.list.end(), "focus " + std::to_string(c.focused)), 1);
        EXPECT_EQ(std::count_if(events.list.begin(), events.list.end(),
                                [](const std::string& e) { return e.starts_with("focus "); }),
                  1);
        EXPECT_EQ(choose_runelite_pid(c.census, c.sticky), c.focused);
    }
    // A sticky id alone is not enough: with an empty census the answer is 0, meaning that there is
    // no client.
    EXPECT_EQ(choose_runelite_pid({}, 500), 0);
}

// Ids no window can carry (beyond 32 bits, or not positive) are never
// chosen, not even as the sticky id: the focus would go to a truncated id.
TEST_F(DinkImport, IdsNoWindowCanCarryAreLeftOut) {
    // This is 4294967796. Cut to 32 bits it becomes 500, the id of the client that does have a
    // window here.
    const Pid huge = (Pid{1} << 32) + 500;
    census = {500, huge, -7};
    sticky = huge;
    focus.windows = {500};
    dink_imports_for_user("skiller01", deps());
    EXPECT_EQ(std::count(events.list.begin(), events.list.end(), "focus 500"), 1);
    EXPECT_EQ(ui.lines, std::vector<std::string>{"[OK] Dink Imports applied for skiller01\n"});
    // Now only the oversized id is left. Had it been cut to 32 bits, 500 would take the focus and
    // an OK line would follow; the box and the empty log show that the census counts as empty
    // instead.
    census = {huge};
    ui.lines.clear();
    dink_imports_for_user("skiller01", deps());
    EXPECT_EQ(boxes().size(), 1u);
    EXPECT_EQ(ui.lines, std::vector<std::string>{});
}

// The focus can fail in two ways with the same outcome: the call reports false, or it reports true
// while the front belongs to 4242. The second is why the import asks for the window in front
// before the first key.
TEST_F(DinkImport, FocusRefusalsTypeNothing) {
    struct Case {
        const char* what;
        std::set<std::uint32_t> windows;
        std::uint32_t steal_to;
    };
    const std::vector<Case> cases = {
        {"the process has no visible window", {}, 0},
        {"another window took the front at once", {900}, 4242},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.boxes.clear();
        focus.windows = c.windows;
        focus.steal_to = c.steal_to;
        dink_imports_for_user("skiller01", deps());
        EXPECT_EQ(boxes(), (std::vector<ShownBox>{{"native-error", "Focus failed", kFocusFailed}}));
        EXPECT_TRUE(keys_sent().empty());
        // The text was set before the focus was tried, and a failed focus does not take it back.
        EXPECT_EQ(clipboard.text(), kText);
    }
}

TEST_F(DinkImport, KeysThatCannotBeSentShowTheFailure) {
    focus.windows = {900};
    struct Case {
        const char* what;
        bool available;
        std::string fail_with;
        std::string text;
    };
    // The first row is found by asking available(), before any key. In the second the keyboard
    // throws on the first key, and the text of the exception becomes the text of the box.
    const std::vector<Case> cases = {
        {"no keyboard on this desktop", false, "", "No keyboard to type with on this desktop."},
        {"the keys cannot be sent", true, "XTest refused the key", "XTest refused the key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.boxes.clear();
        keyboard.available_ = c.available;
        keyboard.fail_with = c.fail_with;
        dink_imports_for_user("skiller01", deps());
        EXPECT_EQ(boxes(), (std::vector<ShownBox>{{"native-error", "SendKeys error", c.text}}));
        EXPECT_TRUE(ui.lines.empty());
    }
}

// Clipboard, front window and keys are shared by the whole desktop, so one import must finish
// before the next begins. If they overlapped, 901 could take the front while the keys meant for
// 900 are still due.
TEST_F(DinkImport, TwoImportsAtOnceDoNotInterleave) {
    focus.windows = {900, 901};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> census_calls{0};
    DinkImportDeps first = deps();
    first.list_runelite_pids = [&](const std::string& u) {
        events.add("census " + u);
        // Counted after the clipboard was set, so once the main thread sees it, the first import
        // is certainly in the middle of its work when the second starts.
        ++census_calls;
        released.wait();  // the first import is held between clipboard and keys
        return std::vector<Pid>{900};
    };
    DinkImportDeps second = deps();
    second.list_runelite_pids = [&](const std::string& u) {
        events.add("census " + u);
        return std::vector<Pid>{901};
    };
    std::thread a([&] { dink_imports_for_user("alpha", first); });
    while (census_calls.load() == 0) std::this_thread::yield();
    std::thread b([&] { dink_imports_for_user("beta", second); });
    // Gives the second import time to reach the clipboard if nothing held it back. The lock below
    // is needed because both threads are still alive and may add events.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
        std::lock_guard<std::mutex> lock(events.mu);
        EXPECT_EQ(std::count(events.list.begin(), events.list.end(), "clipboard"), 1)
            << "the second import must not touch the clipboard while the first runs";
    }
    release.set_value();
    a.join();
    b.join();
    // Both threads have ended, so the list is read without the lock. Alpha's whole run must come
    // before beta's first event.
    EXPECT_EQ(events.list,
              joined(joined(joined({"clipboard", "census alpha", "sticky alpha", "focus 900", "sleep 150ms"}, kTyped),
                            {"clipboard", "census beta", "sticky beta", "focus 901", "sleep 150ms"}),
                     kTyped));
}

TEST(PackagedDinkImports, IsAJsonSettingsTextWithAPlaceholderWebhook) {
    std::string text;
    // The checks build on each other: without the file there is nothing to parse, and without an
    // object holding the member nothing to read. Each ASSERT stops the test before a later line
    // would rely on it.
    ASSERT_TRUE(read_file(fs::path(ZORV_SOURCE_DIR) / "assets" / "dinkimports.txt", text));
    const auto doc = parse_json_bounded(text);
    ASSERT_TRUE(doc && doc->is_object());
    ASSERT_TRUE(doc->contains("discordWebhook"));
    EXPECT_NE((*doc)["discordWebhook"].get<std::string>().find("REPLACE_WITH_YOUR_WEBHOOK"), std::string::npos);
    // An import refuses a file that is not valid UTF-8 with a read error, so the packaged one has
    // to pass this check to be usable.
    EXPECT_TRUE(utf8_valid(text));
}

// ---- screenshots folder ------------------------------------------------------

class Screenshots : public ::testing::Test {
protected:
    // Uses the real lookup of the home folder on top of the fake runner, so profile_answer decides
    // which profile is found. While it is empty, the tests expect the folder under C:\Users that
    // bears the account's name.
    ScreenshotsDeps deps() {
        ScreenshotsDeps d;
        d.ui = &ui;
        d.runner = &runner;
        d.user_home_dir = [this](const std::string& u) { return user_home_dir(runner, u); };
        return d;
    }
    // Maps the Windows path into the sandbox, so tests can name folders as the code under test
    // does while they are created below tmp.
    void make_folder(const std::string& windows_path) { fs::create_directories(host_path(windows_path)); }
    // Also checks the program of every detached start, so a test that compares only the arguments
    // still notices if something other than Explorer was started.
    std::vector<std::vector<std::string>> explorer_args() {
        std::vector<std::vector<std::string>> out;
        for (const Command& c : runner.detached) {
            EXPECT_EQ(c.program, system_tool_path("explorer.exe"));
            out.push_back(c.args);
        }
        return out;
    }

    // Must stay before sandbox, whose value is built from this path.
    test::TempDir tmp;
    test::ScopedEnv sandbox{"ZORV_SANDBOX", (tmp.path() / "sb").string()};  // its drive C: in tmp
    test::FakeUi ui;
    std::string profile_answer;  // what the registry lookup prints
    FakeRunner runner{[this](const Command&) { return FakeRunner::ok(profile_answer); }};
};

TEST_F(Screenshots, CandidatesAreRuneLitesOwnFolderThenPictures) {
    EXPECT_EQ(screenshots_folder_candidates("C:\\Users\\skiller01"),
              (std::vector<std::string>{"C:\\Users\\skiller01\\.runelite\\screenshots",
                                        "C:\\Users\\skiller01\\Pictures\\RuneLite"}));
    // A home that already ends in a backslash must not get a second one. An empty home gives no
    // candidates at all, since a path formed from it would name a folder outside any profile.
    EXPECT_EQ(screenshots_folder_candidates("C:\\Users\\x\\")[0], "C:\\Users\\x\\.runelite\\screenshots");
    EXPECT_TRUE(screenshots_folder_candidates("").empty());
}

TEST_F(Screenshots, OpensTheFirstFolderThatExists) {
    struct Case {
        const char* what;
        std::vector<std::string> existing;
        std::string opened;
    };
    const std::vector<Case> cases = {
        {"both", {"C:\\Users\\skiller01\\.runelite\\screenshots", "C:\\Users\\skiller01\\Pictures\\RuneLite"},
         "C:\\Users\\skiller01\\.runelite\\screenshots"},
        {"only Pictures", {"C:\\Users\\skiller01\\Pictures\\RuneLite"}, "C:\\Users\\skiller01\\Pictures\\RuneLite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the folders of the previous row. Otherwise the screenshots folder of the first
        // row would still exist and win over Pictures in the second.
        fs::remove_all(tmp.path() / "sb");
        runner.detached.clear();
        for (const auto& f : c.existing) make_folder(f);
        EXPECT_TRUE(open_runelite_screenshots_folder(" skiller01 ", deps()));
        EXPECT_EQ(explorer_args(), (std::vector<std::vector<std::string>>{{c.opened}}));
        EXPECT_TRUE(ui.boxes.empty());
    }
}

TEST_F(Screenshots, NeitherFolderShowsTheBoxWithTheTrimmedName) {
    // Only the parent folder exists, which must not be enough: the candidate itself is looked for,
    // not the folder above it.
    make_folder("C:\\Users\\skiller01\\.runelite");  // RuneLite ran, but took no screenshot yet
    EXPECT_FALSE(open_runelite_screenshots_folder("  skiller01  ", deps()));
    EXPECT_EQ(ui.boxes, (std::vector<ShownBox>{{"native-error", "Folder not found",
                                                "Couldn't find screenshots folder for: skiller01"}}));
    EXPECT_TRUE(runner.detached.empty());
}

TEST_F(Screenshots, ARenamedAccountIsFoundThroughTheProfileLookup) {
    // The account was renamed from old_name; Windows kept the folder's name.
    make_folder("C:\\Users\\old_name\\.runelite\\screenshots");
    // The answer ends in a line break, as command output does, and this must be cut off before the
    // path is used. No folder exists for new_name, so only the lookup can lead to the right one.
    profile_answer = "C:\\Users\\old_name\r\n";
    EXPECT_TRUE(open_runelite_screenshots_folder("new_name", deps()));
    EXPECT_EQ(explorer_args(), (std::vector<std::vector<std::string>>{{"C:\\Users\\old_name\\.runelite\\screenshots"}}));
}

TEST_F(Screenshots, AnExplorerThatCannotStartFallsThroughToTheNextFolder) {
    make_folder("C:\\Users\\skiller01\\.runelite\\screenshots");
    make_folder("C:\\Users\\skiller01\\Pictures\\RuneLite");
    class FailingFirst : public FakeRunner {
    public:
        bool start_detached(const Command& cmd, std::string* e) override {
            // Recorded first and then judged by the count: the first start makes it 1 and reports
            // failure, the second makes it 2 and succeeds. Both attempts thus stay visible in the
            // list.
            FakeRunner::start_detached(cmd, e);
            return detached.size() > 1;
        }
    } failing;
    ScreenshotsDeps d = deps();
    d.runner = &failing;
    // Replaces the lookup, because the failing runner has no profile answer to give.
    d.user_home_dir = [](const std::string& u) { return "C:\\Users\\" + u; };
    EXPECT_TRUE(open_runelite_screenshots_folder("skiller01", d));
    ASSERT_EQ(failing.detached.size(), 2u);
    EXPECT_EQ(failing.detached[1].args, std::vector<std::string>{"C:\\Users\\skiller01\\Pictures\\RuneLite"});

    // When every start fails, the box follows.
    class NeverStarts : public FakeRunner {
    public:
        bool start_detached(const Command&, std::string*) override { return false; }
    } never;
    d.runner = &never;
    EXPECT_FALSE(open_runelite_screenshots_folder("skiller01", d));
    // The first call ended with an open folder and showed no box, so this single box belongs to
    // the call in which both starts failed.
    EXPECT_EQ(ui.boxes.size(), 1u);
}

TEST_F(Screenshots, ABlankNameShowsNothing) {
    EXPECT_FALSE(open_runelite_screenshots_folder("  ", deps()));
    EXPECT_TRUE(ui.boxes.empty());
    // The blank name is turned away before the home folder is looked up, so not even that command
    // runs.
    EXPECT_TRUE(runner.commands.empty());
}

}  // namespace
}  // namespace zorv
