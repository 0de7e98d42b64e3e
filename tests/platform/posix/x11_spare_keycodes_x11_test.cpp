// Spare keycodes on a real X server: what a run of the facility maps is
// undone however the run ends, and what a killed run left is taken back by
// the next; keycodes are lent again least recently used, only once their
// keys were read.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/keyboard.h"
#include "platform/posix/x11_keymap.h"

namespace zorv::test {
extern bool g_xvfb_running;
}

namespace zorv {
namespace {

using x11::Keymap;
using x11::SpareKeycodes;

const std::u32string kGreek = U"αβγδεζ";

KeySym sym_of(char32_t c) { return x11::ucs_to_keysym(c); }

// How many keycodes of the server hold a keysym of the set.
int keycodes_holding(Display* d, const std::set<KeySym>& syms) {
    const Keymap km = *Keymap::read(d);
    int n = 0;
    for (int k = km.min; k <= km.max; ++k)
        if (syms.count(km.at(k, 0))) ++n;
    return n;
}

std::set<KeySym> greek_syms() {
    std::set<KeySym> s;
    for (char32_t c : kGreek) s.insert(sym_of(c));
    return s;
}

class SpareKeycodesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::g_xvfb_running) GTEST_SKIP() << "Xvfb is not installed";
        d = XOpenDisplay(nullptr);
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override {
        if (d) XCloseDisplay(d);
    }

    // Starts the child program holding the facility; true once it is ready.
    bool start_child(const std::string& mode) {
        int out[2];
        if (pipe(out) != 0) return false;
        child = fork();
        if (child == 0) {
            dup2(out[1], 1);
            close(out[0]);
            const std::string prog = std::string(ZORV_BIN_DIR) + "/zorv_x11_keyboard_child";
            execl(prog.c_str(), prog.c_str(), "αβγδεζ", mode.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        char buf[6] = {};
        const bool ready = read(out[0], buf, 6) == 6 && std::string(buf, 6) == "ready\n";
        close(out[0]);
        return ready;
    }
    int wait_child() {
        int status = 0;
        waitpid(child, &status, 0);
        return status;
    }

    Display* d = nullptr;
    QTemporaryDir dir;
    pid_t child = 0;
};

TEST_F(SpareKeycodesTest, ARunEndedBySigtermOrSigintOrExitLeavesNothingMapped) {
    const std::set<KeySym> syms = greek_syms();
    ASSERT_EQ(keycodes_holding(d, syms), 0);
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        ASSERT_TRUE(start_child("wait"));
        EXPECT_EQ(keycodes_holding(d, syms), 6);
        kill(child, sig);
        const int status = wait_child();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "the signal still ends the program";
        EXPECT_EQ(keycodes_holding(d, syms), 0);
    }
    ASSERT_TRUE(start_child("exit"));
    const int status = wait_child();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(keycodes_holding(d, syms), 0);
}

TEST_F(SpareKeycodesTest, MappingsOfAKilledRunAreTakenBackByTheNextStart) {
    const std::set<KeySym> syms = greek_syms();
    ASSERT_TRUE(start_child("wait"));
    kill(child, SIGKILL);
    wait_child();
    EXPECT_EQ(keycodes_holding(d, syms), 6) << "nothing clears a run killed outright";
    const Keymap before = *Keymap::read(d);
    {
        auto kb = make_system_keyboard();
        ASSERT_TRUE(kb->available());
        EXPECT_EQ(keycodes_holding(d, syms), 0);
    }
    const Keymap after = *Keymap::read(d);
    int freed = 0;
    for (int k = before.min; k <= before.max; ++k) {
        if (syms.count(before.at(k, 0))) {
            ++freed;
            EXPECT_TRUE(after.empty_key(k)) << k;
        } else {
            EXPECT_EQ(before.at(k, 0), after.at(k, 0)) << "keycode " << k << " was not ours";
        }
    }
    EXPECT_EQ(freed, 6);
}

// A record of a run that no longer runs: its keycodes still holding what it
// says are cleared, one that changed since is left alone, and a record of a
// run still going is not touched.
TEST_F(SpareKeycodesTest, ReclaimClearsOnlyWhatADeadRunStillHolds) {
    Keymap km = *Keymap::read(d);
    std::vector<int> spare;
    for (int k = km.max; k >= km.min && spare.size() < 3; --k)
        if (km.empty_key(k)) spare.push_back(k);
    ASSERT_EQ(spare.size(), 3u);
    const KeySym a = sym_of(U'ж'), b = sym_of(U'щ'), other = sym_of(U'ю');
    for (auto [k, s] : {std::pair{spare[0], a}, {spare[1], other}, {spare[2], b}}) {
        KeySym two[2] = {s, s};
        XChangeKeyboardMapping(d, k, 2, two, 1);
    }
    XSync(d, False);
    pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    const std::string tag = x11::display_tag();
    const std::string dir_path = dir.path().toStdString();
    const std::string dead_record = dir_path + "/zorv-x11-keycodes-" + tag + "-" + std::to_string(dead) + "-1";
    const std::string live_record = dir_path + "/zorv-x11-keycodes-" + tag + "-" + std::to_string(getpid()) + "-9";
    std::ofstream(dead_record) << spare[0] << ' ' << a << '\n' << spare[1] << ' ' << b << '\n';
    std::ofstream(live_record) << spare[2] << ' ' << b << '\n';

    SpareKeycodes::reclaim_left_over(d, dir_path, tag);
    const Keymap after = *Keymap::read(d);
    EXPECT_TRUE(after.empty_key(spare[0]));
    EXPECT_EQ(after.at(spare[1], 0), other);
    EXPECT_EQ(after.at(spare[2], 0), b);
    EXPECT_FALSE(std::ifstream(dead_record).good());
    EXPECT_TRUE(std::ifstream(live_record).good());
    for (int k : spare) {
        KeySym none[2] = {NoSymbol, NoSymbol};
        XChangeKeyboardMapping(d, k, 2, none, 1);
    }
    XSync(d, False);
}

// With every spare keycode lent, a new character takes the keycode used
// longest ago, and only once the keys sent were read; a keycode the send
// being planned uses is never taken.
TEST_F(SpareKeycodesTest, KeycodesAreLentAgainLeastRecentlyUsedOnceRead) {
    SpareKeycodes spares(d, dir.filePath("record").toStdString());
    Keymap km = *Keymap::read(d);
    int free_count = 0;
    for (int k = km.min; k <= km.max; ++k) free_count += km.empty_key(k) ? 1 : 0;
    ASSERT_GT(free_count, 2);
    std::vector<int> lent;
    for (int i = 0; i < free_count; ++i) {
        bool mapped = false;
        const int k = spares.lend(km, sym_of(static_cast<char32_t>(0x4E00 + i)), {}, mapped);
        ASSERT_NE(k, 0);
        EXPECT_TRUE(mapped);
        lent.push_back(k);
    }
    spares.sent({lent[1]});
    spares.sent({lent[0]});
    for (size_t i = 2; i < lent.size(); ++i) spares.sent({lent[i]});
    bool mapped = false;
    EXPECT_EQ(spares.lend(km, sym_of(U'Ω'), {}, mapped), 0) << "keys not yet read";
    spares.mark_read();
    EXPECT_EQ(spares.lend(km, sym_of(U'Ω'), {lent[1]}, mapped), lent[0]) << "the least recent one not in use";
    EXPECT_TRUE(mapped);
    EXPECT_EQ(spares.lend(km, sym_of(U'Ω'), {}, mapped), lent[0]) << "a character lent already keeps its keycode";
    EXPECT_FALSE(mapped);
    EXPECT_EQ(Keymap::read(d)->at(lent[0], 0), sym_of(U'Ω'));
    spares.return_all();
    EXPECT_EQ(keycodes_holding(d, {sym_of(U'Ω'), sym_of(U'\u4E00')}), 0);
    EXPECT_FALSE(std::ifstream(dir.filePath("record").toStdString()).good());
}

}  // namespace
}  // namespace zorv
