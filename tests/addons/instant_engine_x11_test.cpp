// The engine on the real X11 facility, typing into another X client: a Tk
// text box (wish) that writes what it holds to a file, typed at with xdotool
// the way a keyboard would. What arrives there is what a user would see.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "addons/instant_engine.h"
#include "platform/keyboard.h"
#include "platform/utf8.h"
#include "support/x11_activate.h"
#include "ui/own_focus_qt.h"

// After gtest, whose names X11's macros (None, Bool) would clash with.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace zorv::test {
extern bool g_xvfb_running;
}

namespace zorv {
namespace {

using Clock = std::chrono::steady_clock;

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (done()) return true;
        QThread::msleep(10);
    }
    return done();
}

void xdotool(const QStringList& args) {
    QProcess p;
    p.start("xdotool", args);
    ASSERT_TRUE(p.waitForFinished(20000)) << "xdotool did not finish";
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// Runs the commands one after the other in one xdotool process (a script
// read from standard input, one command a line, a word with spaces quoted).
void xdotool_script(const std::vector<QStringList>& commands) {
    QProcess p;
    p.start("xdotool", {"-"});
    ASSERT_TRUE(p.waitForStarted(20000)) << "xdotool did not start";
    for (const QStringList& c : commands) {
        QStringList words;
        for (const QString& w : c) words << (w.contains(' ') ? '"' + w + '"' : w);
        p.write((words.join(' ') + '\n').toUtf8());
    }
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(20000)) << "xdotool did not finish";
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// Typed as a quick typist would: 40 ms from key to key, each key held 20 ms.
void type(const QString& text, int delay_ms = 40) {
    xdotool({"type", "--delay", QString::number(delay_ms), text});
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

const char kTkScript[] = R"(
set out [lindex $argv 0]
wm geometry . 500x200+0+0
text .t -width 60 -height 10
pack .t
set started 0
proc dump {} {
    # The file appears once the text box itself has the keyboard focus.
    if {!$::started && [focus] ne ".t"} {
        after 20 dump
        return
    }
    set ::started 1
    set f [open $::out.part w]
    fconfigure $f -encoding utf-8 -translation lf
    puts -nonewline $f [.t get 1.0 {end - 1 chars}]
    close $f
    file rename -force $::out.part $::out
    after 20 dump
}
update
focus -force .t
dump
)";

// Where a window manager names the active window, it is the one that holds
// focus (the manager has made it the active one); elsewhere true.
bool active_holds(Display* d, Window focus) {
    const Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, DefaultRootWindow(d), active, 0, 1, False, AnyPropertyType, &type, &format, &n, &after,
                           &data) != Success || n != 1) {
        if (data) XFree(data);
        return true;
    }
    const Window top = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    XFree(data);
    for (Window w = focus; w != 0;) {
        if (w == top) return true;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &count)) return false;
        if (children) XFree(children);
        if (parent == root) return false;
        w = parent;
    }
    return false;
}

// A Tk text box in a process of its own, with the keyboard focus. Each box
// writes a file of its own: one left by the box before does not count as
// this one's.
class TkTextBox {
public:
    explicit TkTextBox(const QString& dir)
        : script_(dir + "/box.tcl"), out_((dir + "/box" + QString::number(++count_) + ".txt").toStdString()) {
        std::ofstream(script_.toStdString()) << kTkScript;
        wish_.start("wish", {script_, QString::fromStdString(out_)});
    }
    ~TkTextBox() {
        wish_.kill();
        wish_.waitForFinished(5000);
    }
    // True once the box runs, has written its (empty) text and holds the
    // focus of the display.
    bool ready(Display* d) {
        return wait_until([&] {
            if (wish_.state() != QProcess::Running || !std::ifstream(out_)) return false;
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(d, &focus, &revert);
            return focus != None && focus != PointerRoot && focus != DefaultRootWindow(d) && active_holds(d, focus);
        });
    }
    std::string text() const { return read_all(out_); }
    // Waits until the box holds expected, then a little longer to be sure
    // nothing else follows; returns what it holds.
    std::string settled(const std::string& expected) {
        wait_until([&] { return text() == expected; });
        QThread::msleep(200);
        return text();
    }

private:
    static inline int count_ = 0;
    QString script_;
    std::string out_;
    QProcess wish_;
};

class EngineInAnotherClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::g_xvfb_running) GTEST_SKIP() << "Xvfb is not installed";
        for (const char* tool : {"xdotool", "wish"})
            if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
        // A held key must stay one press, as a real key held for a moment
        // would before it repeats.
        XAutoRepeatOff(display_);
        XSync(display_, False);
        kb_ = make_system_keyboard();
        ASSERT_TRUE(kb_->available()) << "RECORD/XTest missing on the test server";
        engine_ = std::make_unique<InstantEngine>(*kb_);
        ASSERT_TRUE(dir_.isValid());
    }

    void TearDown() override {
        engine_.reset();
        kb_.reset();
        if (display_) {
            XAutoRepeatOn(display_);
            XCloseDisplay(display_);
        }
    }

    std::unique_ptr<TkTextBox> open_box() {
        auto box = std::make_unique<TkTextBox>(dir_.path());
        EXPECT_TRUE(box->ready(display_)) << "the Tk text box never got the focus";
        return box;
    }

    void start(const InstantEngine::Pairs& pairs) {
        engine_->set_map(pairs);
        engine_->enable();
        ASSERT_TRUE(engine_->is_enabled());
    }

    // Every key that reached the engine is in its buffer once a key typed
    // after it is: our own keys never show up there.
    void expect_buffer_after_typing(const QString& key, const std::string& buffer) {
        type(key);
        EXPECT_TRUE(wait_until([&] { return engine_->buffer_text() == buffer; }))
            << "buffer holds \"" << engine_->buffer_text() << "\"";
    }

    Display* display_ = nullptr;
    QTemporaryDir dir_;
    std::unique_ptr<KeyboardFacility> kb_;
    std::unique_ptr<InstantEngine> engine_;
};

const std::string kSignature = "Best regards,\nZorv é مرحبا";

struct HeldCase {
    std::string trigger, replacement;
    QString typed_first;  // all of the trigger but its last key
    QString held;         // the last key, as xdotool names it
};

TEST_F(EngineInAnotherClientTest, ExpansionArrivesWholeWhileTheTriggersLastKeyIsStillHeld) {
    const std::vector<HeldCase> cases = {
        {"brb", "be right back", "br", "b"},
        {"sp", "spaced", "s", "p"},
        {";sig", kSignature, ";si", "g"},
    };
    for (const HeldCase& c : cases) {
        SCOPED_TRACE(c.trigger);
        start({{c.trigger, c.replacement}});
        auto box = open_box();
        type(c.typed_first);
        xdotool({"keydown", c.held});
        const std::string while_held = box->settled(c.replacement);
        xdotool({"keyup", c.held});
        EXPECT_EQ(while_held, c.replacement);
        EXPECT_EQ(box->settled(c.replacement), c.replacement) << "after the key came up";
        expect_buffer_after_typing(".", ".");
        engine_->disable();
    }
}

// A trigger typed with Shift, still down when the expansion starts: the
// expansion comes out as written, whether Shift comes up soon (the send
// waits for it) or stays down (spare keycodes carry the characters).
TEST_F(EngineInAnotherClientTest, ExpansionIsNotShiftedByAShiftStillHeld) {
    start({{"??", "be right back, ok. Zorv"}});
    for (int held_ms : {100, 700}) {
        SCOPED_TRACE(held_ms);
        auto box = open_box();
        xdotool({"keydown", "shift", "key", "slash", "key", "slash"});
        QThread::msleep(static_cast<unsigned long>(held_ms));
        xdotool({"keyup", "shift"});
        EXPECT_EQ(box->settled("be right back, ok. Zorv"), "be right back, ok. Zorv");
    }
}

TEST_F(EngineInAnotherClientTest, OwnOutputNeverFiresAnotherTrigger) {
    // The signature holds "ar", "ds" and "be"; each of them is a trigger too.
    start({{";sig", kSignature}, {"ar", "[AR]"}, {"ds", "[DS]"}, {"be", "[BE]"}});
    auto box = open_box();
    type(";si");
    xdotool({"keydown", "g"});  // the hardest case: the last key still down
    box->settled(kSignature);
    xdotool({"keyup", "g"});
    type(" ");
    EXPECT_EQ(box->settled(kSignature + " "), kSignature + " ");
    EXPECT_EQ(engine_->buffer_text(), " ");
    // Typed by the user, the same text does fire.
    type("ar");
    EXPECT_EQ(box->settled(kSignature + " [AR]"), kSignature + " [AR]");
}

TEST_F(EngineInAnotherClientTest, SecondTriggerASecondAfterTheFirstFires) {
    start({{"brb", "be right back"}, {"//", "rodero"}});
    auto box = open_box();
    type("br");
    xdotool({"keydown", "b"});
    box->settled("be right back");
    xdotool({"keyup", "b"});
    QThread::msleep(1000);
    type(" //");
    EXPECT_EQ(box->settled("be right back rodero"), "be right back rodero");
    QThread::msleep(1000);
    type(" a//");
    EXPECT_EQ(box->settled("be right back rodero arodero"), "be right back rodero arodero");
}

TEST_F(EngineInAnotherClientTest, TextTypedRightAfterTheTriggerFollowsTheExpansion) {
    start({{"//", "rodero"}});
    auto box = open_box();
    type("fast// and more");
    EXPECT_EQ(box->settled("fastrodero and more"), "fastrodero and more");
}

const InstantEngine::Pairs kTable = {
    {"brb", "be right back"},
    {";sig", "Best regards,\n\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD9\x83 \xF0\x9F\x91\x8B\nZorv"},
};
const std::string kTyped = "1 brb 2 brb 3 ;sig x";
const std::string kExpected = "1 be right back 2 be right back 3 " + kTable[1].second + " x";

// Text typed on right after each trigger comes out after its expansion, in
// order, on the first expansion after the engine sat idle (the characters
// of the replacements were made typeable when it started) as on the next.
TEST_F(EngineInAnotherClientTest, TextTypedAroundExpansionsStaysInOrder) {
    start(kTable);
    QThread::msleep(10000);
    for (int delay_ms : {40, 10}) {
        SCOPED_TRACE(delay_ms);
        auto box = open_box();
        type(QString::fromStdString(kTyped), delay_ms);
        EXPECT_EQ(box->settled(kExpected), kExpected);
    }
}

// A facility whose expansions start late, so that the keys typed after the
// trigger reach the application first, as on a loaded machine.
// (Xlib defines Status as a macro: the result type is spelled Result<void> here.)
class SlowToExpandKeyboard final : public KeyboardFacility {
public:
    explicit SlowToExpandKeyboard(KeyboardFacility& inner) : inner_(inner) {}
    bool available() const override { return inner_.available(); }
    Result<KeyHookHandle> install(KeyHandler h) override { return inner_.install(std::move(h)); }
    void remove(KeyHookHandle h) override { inner_.remove(h); }
    Result<void> press(const std::string& combo) override { return inner_.press(combo); }
    Result<void> type_text(const std::string& text) override { return inner_.type_text(text); }
    Result<void> expand(const Expansion& e) override {
        QThread::msleep(80);
        return inner_.expand(e);
    }
    void prepare(const std::u32string& text, const std::u32string& held) override { inner_.prepare(text, held); }

private:
    KeyboardFacility& inner_;
};

// Keys that got to the application before the expansion are erased with the
// trigger and typed again after it; one that types no character (an arrow
// key) leaves the trigger as it is. Among them: a second trigger with more
// text after it (typed again by the first expansion, it expands in its
// turn), and a key still down when the expansion is sent, whose character
// needs a keycode mapped first while more keys come in.
TEST_F(EngineInAnotherClientTest, KeysThatGotInFirstComeOutAfterTheExpansion) {
    struct Case {
        // xdotool commands, run by one xdotool process, so that they come
        // one right after the other however long a process takes to start
        std::vector<QStringList> keys;
        std::string expected;
    };
    const QString stream = "yzyzyzyzyzyzyzyzyzyzyzyzyzyzyz";
    const std::vector<Case> cases = {
        {{{"type", "--delay", "10", "brb xy"}}, "be right back xy"},
        {{{"type", "--delay", "10", "x;sig 1"}}, "x" + kTable[1].second + " 1"},
        {{{"type", "--delay", "10", "brb"}, {"key", "Left", "type", "q"}}, "brqb"},
        {{{"type", "--delay", "10", "brb brb xy"}}, "be right back be right back xy"},
        {{{"type", "--delay", "10", QString::fromStdString(kTyped)}}, kExpected},
        {{{"type", "--delay", "40", QString::fromStdString(kTyped)}}, kExpected},
        {{{"type", "--delay", "10", "brb"},
          {"keydown", "x", "sleep", "0.05"},
          {"type", "--delay", "4", stream},
          {"keyup", "x"}},
         "be right backx" + stream.toStdString()},
    };
    SlowToExpandKeyboard slow(*kb_);
    InstantEngine engine(slow);
    engine.set_map(kTable);
    engine.enable();
    ASSERT_TRUE(engine.is_enabled());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        auto box = open_box();
        xdotool_script(c.keys);
        EXPECT_EQ(box->settled(c.expected), c.expected);
    }
}

// A replacement with more characters off the layout than the server has
// spare keycodes (the Arabic alphabet on a US layout) still comes out
// whole, and the typing goes on after it.
TEST_F(EngineInAnotherClientTest, ReplacementWithMoreCharactersThanSpareKeycodesComesOutWhole) {
    const std::string alphabet = "ابتثجحخدذرزسشصضطظعغفقكلمنهوي";
    start({{";ab", alphabet}});
    auto box = open_box();
    type("x;ab");
    EXPECT_EQ(box->settled("x" + alphabet), "x" + alphabet);
    type(" y;ab");
    EXPECT_EQ(box->settled("x" + alphabet + " y" + alphabet), "x" + alphabet + " y" + alphabet);
}

// Forty characters off the layout, twice as many as the server has spare
// keycodes, with text typed on right after the trigger: the expansion comes
// out whole and the text after it, at every typing speed, and once the
// engine stops no keycode holds one of them.
TEST_F(EngineInAnotherClientTest, FortyCharactersOffTheLayoutComeOutWholeWithTheTextAfterThem) {
    const std::string forty = "αβγδεζηθικλμνξοπρστυφχψωжзийклмнпфцчшщэю";
    ASSERT_EQ(utf8_to_u32(forty).size(), 40u);
    start({{";gr", forty}});
    for (int delay_ms : {3, 5, 8, 12, 17, 23, 31, 38, 45, 6}) {
        SCOPED_TRACE(delay_ms);
        auto box = open_box();
        type("a ;gr z" + QString::number(delay_ms) + " end", delay_ms);
        const std::string expected = "a " + forty + " z" + std::to_string(delay_ms) + " end";
        EXPECT_EQ(box->settled(expected), expected);
    }
    engine_->disable();
    int min = 0, max = 0, per = 0;
    XDisplayKeycodes(display_, &min, &max);
    KeySym* syms = XGetKeyboardMapping(display_, static_cast<KeyCode>(min), max - min + 1, &per);
    ASSERT_NE(syms, nullptr);
    int ours = 0;
    for (int i = 0; i < (max - min + 1) * per; ++i) ours += (syms[i] & 0xFF000000UL) == 0x01000000UL ? 1 : 0;
    XFree(syms);
    EXPECT_EQ(ours, 0) << "keycodes still hold characters of the expansion";
}

// After a replacement with {CURSOR} the caret stands where the marker was:
// typing goes on there, also the keys typed right after the trigger.
TEST_F(EngineInAnotherClientTest, CursorMarkerLeavesTheCaretWhereItStood) {
    start({{";tag", "<b>{CURSOR}</b>{ENTER}"}});
    auto box = open_box();
    type(";tag");
    EXPECT_EQ(box->settled("<b></b>\n"), "<b></b>\n");
    type("bold");
    EXPECT_EQ(box->settled("<b>bold</b>\n"), "<b>bold</b>\n");
    box.reset();
    auto fast = open_box();
    type(";tag hi", 5);
    EXPECT_EQ(fast->settled("<b> hi</b>\n"), "<b> hi</b>\n");
}

// With this test program among those the engine is off in (named in other
// letter case), nothing expands in a window of it (a Qt window names its
// process in _NET_WM_PID); with another program listed it expands there, and
// in a window that names no process (Tk's) it expands either way.
TEST_F(EngineInAnotherClientTest, NothingExpandsInAProgramItIsOffIn) {
    start(kTable);
    const std::string self = QFileInfo(QFile::symLinkTarget("/proc/self/exe")).fileName().toUpper().toStdString();
    QLineEdit own;
    own.resize(300, 40);
    ASSERT_TRUE(test::bring_to_front(own)) << test::focus_state(own);
    engine_->set_off_in({"wish", self});
    type("x brb y");
    EXPECT_TRUE(wait_until([&] { return own.text() == "x brb y"; })) << own.text().toStdString();
    QThread::msleep(200);
    EXPECT_EQ(own.text().toStdString(), "x brb y");
    engine_->set_off_in({"someother.exe"});
    own.clear();
    type("x brb y");
    EXPECT_TRUE(wait_until([&] { return own.text() == "x be right back y"; })) << own.text().toStdString();
    own.hide();
    engine_->set_off_in({self});
    auto box = open_box();
    type("x brb y");
    EXPECT_EQ(box->settled("x be right back y"), "x be right back y");
}

// Another window coming to the front and going again between two keys of a
// trigger, with no key or click in between: the trigger does not fire.
TEST_F(EngineInAnotherClientTest, WindowChangeBetweenTwoKeysOfATriggerPreventsIt) {
    start(kTable);
    auto box = open_box();
    QProcess active;
    active.start("xdotool", {"getactivewindow"});
    ASSERT_TRUE(active.waitForFinished(10000));
    const QString box_window = QString::fromLatin1(active.readAllStandardOutput()).trimmed();
    ASSERT_FALSE(box_window.isEmpty()) << "no window manager names the active window";
    type("b");
    QLineEdit other;
    other.resize(300, 40);
    ASSERT_TRUE(test::bring_to_front(other)) << "the other window never got the focus: " << test::focus_state(other);
    xdotool({"windowactivate", "--sync", box_window});
    ASSERT_TRUE(wait_until([&] { return !other.hasFocus(); }));
    type("rb brb");
    EXPECT_EQ(box->settled("brb be right back"), "brb be right back");
    EXPECT_EQ(other.text().toStdString(), "");
}

// While a window of this program has the focus (here a password field of
// the test's own), triggers typed there stay as typed; in another program's
// window they expand again.
TEST_F(EngineInAnotherClientTest, NothingExpandsWhileTheProgramsOwnWindowHasTheFocus) {
    const auto own_focused = own_window_focus_check();
    engine_->set_own_focus_check(own_focused);
    start({{"//", "rodero"}, kTable[0]});
    QLineEdit password;
    password.setEchoMode(QLineEdit::Password);
    password.resize(300, 40);
    ASSERT_TRUE(test::bring_to_front(password)) << "the field never got the focus: " << test::focus_state(password);
    ASSERT_TRUE(wait_until([&] { return own_focused(); })) << "the focus check says no: " << test::focus_state(password);
    type("ab//cd brb");
    EXPECT_TRUE(wait_until([&] { return password.text() == "ab//cd brb"; })) << password.text().toStdString();
    auto box = open_box();
    ASSERT_TRUE(wait_until([&] { return !own_focused(); })) << "the program still counts as focused";
    type("x// brb");
    EXPECT_EQ(box->settled("xrodero be right back"), "xrodero be right back");
    EXPECT_EQ(password.text(), "ab//cd brb");
}

// A click between two halves of a trigger: the buffer starts again.
TEST_F(EngineInAnotherClientTest, ClickBetweenTheHalvesOfATriggerPreventsIt) {
    start(kTable);
    auto box = open_box();
    type("b");
    xdotool({"mousemove", "100", "100", "click", "1"});
    type("rb brb");
    EXPECT_EQ(box->settled("brb be right back"), "brb be right back");
}

// With Caps Lock on, the expansion comes out as written, and the letters
// typed around it in capitals.
TEST_F(EngineInAnotherClientTest, ExpansionIgnoresCapsLock) {
    start(kTable);
    auto box = open_box();
    // Key by key: xdotool's "type" works around Caps Lock itself.
    xdotool({"key", "--delay", "40", "Caps_Lock", "x", "space", "b", "r", "b", "space", "x"});
    const std::string got = box->settled("X be right back X");
    xdotool({"key", "Caps_Lock"});
    EXPECT_EQ(got, "X be right back X");
}

// A facility that passes everything on and notes when the last send of an
// expansion came back (by then the server has handled every key of it).
class TimedKeyboard final : public KeyboardFacility {
public:
    explicit TimedKeyboard(KeyboardFacility& inner) : inner_(inner) {}
    bool available() const override { return inner_.available(); }
    Result<KeyHookHandle> install(KeyHandler h) override { return inner_.install(std::move(h)); }
    void remove(KeyHookHandle h) override { inner_.remove(h); }
    Result<void> press(const std::string& combo) override {
        Result<void> s = inner_.press(combo);
        last_send_done.store(Clock::now().time_since_epoch().count());
        return s;
    }
    Result<void> type_text(const std::string& text) override {
        Result<void> s = inner_.type_text(text);
        last_send_done.store(Clock::now().time_since_epoch().count());
        return s;
    }
    std::atomic<Clock::rep> last_send_done{0};

private:
    KeyboardFacility& inner_;
};

// Not a check of speed (the figure depends on the machine): it shows how
// long an expansion is under way after its trigger key, the time in which a
// key typed by the user would land inside it.
TEST_F(EngineInAnotherClientTest, FigureTimeFromTriggerKeyToTheEndOfTheExpansion) {
    TimedKeyboard timed(*kb_);
    InstantEngine engine(timed);
    engine.set_map({{"//", "rodero"}});
    engine.enable();
    ASSERT_TRUE(engine.is_enabled());
    auto box = open_box();
    const KeyCode slash = XKeysymToKeycode(display_, XStringToKeysym("slash"));
    ASSERT_NE(slash, 0);
    std::vector<double> ms;
    std::string expected;
    for (int round = 0; round < 15; ++round) {
        XTestFakeKeyEvent(display_, slash, True, CurrentTime);
        XTestFakeKeyEvent(display_, slash, False, CurrentTime);
        XSync(display_, False);
        QThread::msleep(40);
        const Clock::rep before = timed.last_send_done.load();
        XTestFakeKeyEvent(display_, slash, True, CurrentTime);
        XSync(display_, False);
        const auto pressed = Clock::now();
        ASSERT_TRUE(wait_until([&] { return timed.last_send_done.load() != before; }, std::chrono::seconds(5)));
        XTestFakeKeyEvent(display_, slash, False, CurrentTime);
        XSync(display_, False);
        const auto done = Clock::time_point(Clock::duration(timed.last_send_done.load()));
        ms.push_back(std::chrono::duration<double, std::milli>(done - pressed).count());
        expected += "rodero";
        ASSERT_EQ(box->settled(expected), expected);
        type(" ");
        expected += " ";
    }
    std::sort(ms.begin(), ms.end());
    std::cout << "[ FIGURE   ] trigger key to last key of the expansion handled: median " << ms[ms.size() / 2]
              << " ms, worst " << ms.back() << " ms (of " << ms.size() << ", the 3 ms pause included)\n";
    RecordProperty("median_ms", std::to_string(ms[ms.size() / 2]));
}

}  // namespace
}  // namespace zorv
