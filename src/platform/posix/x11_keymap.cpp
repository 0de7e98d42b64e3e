#include "platform/posix/x11_keymap.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/posix/x11_errors.h"
#include "platform/posix/x11_trace.h"
#include "platform/text.h"
#include "platform/utf8.h"

#include <X11/keysym.h>

namespace zorv::x11 {

char32_t keysym_to_ucs(KeySym ks) {
    if ((ks >= 0x20 && ks <= 0x7E) || (ks >= 0xA0 && ks <= 0xFF)) return static_cast<char32_t>(ks);
    if ((ks & 0xFF000000UL) == 0x01000000UL) {
        const unsigned long u = ks & 0x00FFFFFFUL;
        return (u >= 0x20 && u <= 0x10FFFF) ? static_cast<char32_t>(u) : 0;
    }
    if (ks == 0x5AC) return 0x060C;
    if (ks == 0x5BB) return 0x061B;
    if (ks == 0x5BF) return 0x061F;
    if (ks >= 0x5C1 && ks <= 0x5DA) return static_cast<char32_t>(0x0621 + (ks - 0x5C1));
    if (ks >= 0x5E0 && ks <= 0x5F2) return static_cast<char32_t>(0x0640 + (ks - 0x5E0));
    if (ks == 0x6A3) return 0x0451;
    if (ks == 0x6B3) return 0x0401;
    if (ks >= 0x6C0 && ks <= 0x6FF) {
        // KOI8-R order of the lower-case letters; capitals follow 0x20 later.
        static const char32_t koi[32] = {0x44E, 0x430, 0x431, 0x446, 0x434, 0x435, 0x444, 0x433,
                                         0x445, 0x438, 0x439, 0x43A, 0x43B, 0x43C, 0x43D, 0x43E,
                                         0x43F, 0x44F, 0x440, 0x441, 0x442, 0x443, 0x436, 0x432,
                                         0x44C, 0x44B, 0x437, 0x448, 0x44D, 0x449, 0x447, 0x44A};
        const char32_t lower = koi[(ks - 0x6C0) & 0x1F];
        return ks >= 0x6E0 ? lower - 0x20 : lower;
    }
    if (ks >= 0x7C1 && ks <= 0x7D9 && ks != 0x7D2) return static_cast<char32_t>(0x0391 + (ks - 0x7C1));
    if (ks >= 0x7E1 && ks <= 0x7F9) return static_cast<char32_t>(0x03B1 + (ks - 0x7E1));
    if (ks >= 0xCE0 && ks <= 0xCFA) return static_cast<char32_t>(0x05D0 + (ks - 0xCE0));
    return 0;
}

KeySym ucs_to_keysym(char32_t c) {
    if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return c;
    return 0x01000000UL | c;
}

std::string keysym_name(KeySym ks) {
    switch (ks) {
        case XK_space: case XK_KP_Space: return "space";
        case XK_Return: case XK_KP_Enter: case XK_ISO_Enter: return "enter";
        case XK_BackSpace: return "backspace";
        case XK_Tab: case XK_ISO_Left_Tab: case XK_KP_Tab: return "tab";
        case XK_Shift_L: case XK_Shift_R: return "shift";
        case XK_Control_L: case XK_Control_R: return "ctrl";
        case XK_Alt_L: case XK_Alt_R: case XK_Meta_L: case XK_Meta_R: return "alt";
        case XK_Super_L: case XK_Super_R: case XK_Hyper_L: case XK_Hyper_R: return "windows";
        case XK_ISO_Level3_Shift: return "alt gr";
        case XK_Caps_Lock: return "caps lock";
        case XK_Num_Lock: return "num lock";
        case XK_Scroll_Lock: return "scroll lock";
        case XK_Escape: return "esc";
        case XK_Left: case XK_KP_Left: return "left";
        case XK_Right: case XK_KP_Right: return "right";
        case XK_Up: case XK_KP_Up: return "up";
        case XK_Down: case XK_KP_Down: return "down";
        case XK_Home: case XK_KP_Home: return "home";
        case XK_End: case XK_KP_End: return "end";
        case XK_Prior: case XK_KP_Prior: return "page up";
        case XK_Next: case XK_KP_Next: return "page down";
        case XK_Insert: case XK_KP_Insert: return "insert";
        case XK_Delete: case XK_KP_Delete: return "delete";
        case XK_KP_Begin: return "clear";
        case XK_Menu: return "menu";
        case XK_Print: return "print screen";
        case XK_Pause: return "pause";
        case XK_KP_Divide: return "num divide";
        case XK_KP_Multiply: return "num multiply";
        case XK_KP_Add: return "num add";
        case XK_KP_Subtract: return "num subtract";
        case XK_KP_Decimal: case XK_KP_Separator: return "num decimal";
        default: break;
    }
    if (ks >= XK_KP_0 && ks <= XK_KP_9) return std::string("num ").append(std::to_string(ks - XK_KP_0));
    if (ks >= XK_F1 && ks <= XK_F35) return std::string("f").append(std::to_string(ks - XK_F1 + 1));
    if (char32_t c = keysym_to_ucs(ks)) return u32_to_utf8(c);
    if (const char* s = XKeysymToString(ks)) {
        std::string n = s;
        for (char& ch : n) ch = ascii_lower(ch);
        if (n.size() > 1) return n;
    }
    return "unknown";
}

KeySym name_to_keysym(const std::string& name) {
    static const std::map<std::string, KeySym> names = {
        {"backspace", XK_BackSpace}, {"enter", XK_Return},   {"tab", XK_Tab},
        {"space", XK_space},         {"esc", XK_Escape},     {"delete", XK_Delete},
        {"left", XK_Left},           {"right", XK_Right},    {"up", XK_Up},
        {"down", XK_Down},           {"home", XK_Home},      {"end", XK_End},
        {"shift", XK_Shift_L},       {"ctrl", XK_Control_L}, {"alt", XK_Alt_L},
        {"windows", XK_Super_L},
    };
    auto it = names.find(name);
    if (it != names.end()) return it->second;
    const std::u32string u = utf8_to_u32(name);
    if (u.size() == 1) return ucs_to_keysym(u[0]);
    return NoSymbol;
}

char32_t keypad_char(KeySym ks) {
    if (ks >= XK_KP_0 && ks <= XK_KP_9) return static_cast<char32_t>(U'0' + (ks - XK_KP_0));
    switch (ks) {
        case XK_KP_Space: return U' ';
        case XK_KP_Add: return U'+';
        case XK_KP_Subtract: return U'-';
        case XK_KP_Multiply: return U'*';
        case XK_KP_Divide: return U'/';
        case XK_KP_Decimal: return U'.';
        case XK_KP_Equal: return U'=';
        default: return 0;
    }
}

HeldKeys HeldKeys::query(Display* d) {
    HeldKeys held;
    XQueryKeymap(d, held.bits);
    return held;
}

Result<Keymap> Keymap::read(Display* d) {
    Keymap km;
    XDisplayKeycodes(d, &km.min, &km.max);
    KeySym* syms = XGetKeyboardMapping(d, static_cast<KeyCode>(km.min), km.max - km.min + 1, &km.per);
    if (!syms) return fail("cannot read the key mapping");
    km.syms.assign(syms, syms + static_cast<size_t>((km.max - km.min + 1) * km.per));
    XFree(syms);
    return km;
}

KeySym Keymap::at(int keycode, int index) const {
    if (keycode < min || keycode > max || index >= per) return NoSymbol;
    return syms[static_cast<size_t>((keycode - min) * per + index)];
}

bool Keymap::empty_key(int keycode) const {
    for (int i = 0; i < per; ++i)
        if (at(keycode, i) != NoSymbol) return false;
    return per > 0;
}

bool Keymap::find_sym(KeySym ks, int& keycode, bool& shift, const HeldKeys* held) const {
    for (int level = 0; level < 2; ++level)
        for (int k = min; k <= max; ++k)
            if (at(k, level) == ks && !lent.count(k) && !(held && held->down(k))) {
                keycode = k;
                shift = level == 1;
                return true;
            }
    return false;
}

bool Keymap::find_char(char32_t c, int& keycode, bool& shift) const {
    for (int level = 0; level < 2; ++level)
        for (int k = min; k <= max; ++k) {
            const KeySym ks = at(k, level);
            if (ks != NoSymbol && !lent.count(k) && keysym_to_ucs(ks) == c) {
                keycode = k;
                shift = level == 1;
                return true;
            }
        }
    return false;
}

bool Keymap::shift_down(const HeldKeys& held) const {
    for (int k = min; k <= max; ++k) {
        const KeySym ks = at(k, 0);
        if ((ks == XK_Shift_L || ks == XK_Shift_R) && held.down(k)) return true;
    }
    return false;
}

void Keymap::set_key(int keycode, KeySym ks) {
    if (keycode < min || keycode > max) return;
    for (int i = 0; i < per; ++i) syms[static_cast<size_t>((keycode - min) * per + i)] = i < 2 ? ks : NoSymbol;
}

SpareKeycodes::SpareKeycodes(Display* d, std::string record_path) : d_(d), record_path_(std::move(record_path)) {}

// A record of keycodes still mapped stays behind, for the next start.
SpareKeycodes::~SpareKeycodes() {
    if (lent_.empty() && !record_path_.empty()) std::remove(record_path_.c_str());
}

int SpareKeycodes::lend(Keymap& km, KeySym ks, const std::set<int>& busy, bool& mapped) {
    if (const int keycode = lend_free(km, ks, mapped)) return keycode;
    const int keycode = least_recent(busy);
    if (!keycode) return 0;
    map(km, keycode, ks);
    mapped = true;
    return keycode;
}

int SpareKeycodes::lend_free(Keymap& km, KeySym ks, bool& mapped) {
    mapped = false;
    for (auto& [keycode, lent] : lent_)
        if (lent.sym == ks) return keycode;
    int keycode = 0;
    for (int k = km.max; k >= km.min && !keycode; --k)
        if (km.empty_key(k) && !lent_.count(k)) keycode = k;
    if (!keycode) return 0;
    map(km, keycode, ks);
    mapped = true;
    return keycode;
}

// The lent keycode used longest ago whose keys were read, the ones the
// replacements in force prefer last; 0 when there is none.
int SpareKeycodes::least_recent(const std::set<int>& busy) const {
    auto best = lent_.end();
    for (auto it = lent_.begin(); it != lent_.end(); ++it) {
        if (busy.count(it->first) || it->second.seq > read_seq_) continue;
        if (best == lent_.end() || std::make_pair(it->second.preferred, it->second.used) <
                                       std::make_pair(best->second.preferred, best->second.used))
            best = it;
    }
    return best == lent_.end() ? 0 : best->first;
}

void SpareKeycodes::map(Keymap& km, int keycode, KeySym ks) {
    KeySym syms[2] = {ks, ks};
    trace("map keycode %d to keysym %#lx", keycode, ks);
    XChangeKeyboardMapping(d_, keycode, 2, syms, 1);
    km.set_key(keycode, ks);
    km.lent.insert(keycode);
    Lent& l = lent_[keycode];
    l.sym = ks;
    l.used = Clock::now();
    l.seq = 0;
    save_record();
}

void SpareKeycodes::sent(const std::set<int>& keycodes) {
    ++sent_seq_;
    last_send_ = Clock::now();
    for (int k : keycodes) {
        auto it = lent_.find(k);
        if (it == lent_.end()) continue;
        it->second.used = last_send_;
        it->second.seq = sent_seq_;
    }
}

std::set<int> SpareKeycodes::keycodes() const {
    std::set<int> out;
    for (const auto& [keycode, lent] : lent_) out.insert(keycode);
    return out;
}

void SpareKeycodes::mark_read() { read_seq_ = sent_seq_; }

void SpareKeycodes::prefer(const std::set<KeySym>& keysyms) {
    for (auto& [keycode, lent] : lent_) lent.preferred = keysyms.count(lent.sym) > 0;
}

void SpareKeycodes::clear(int keycode) {
    KeySym none[2] = {NoSymbol, NoSymbol};
    trace("return keycode %d", keycode);
    XChangeKeyboardMapping(d_, keycode, 2, none, 1);
}

void SpareKeycodes::return_idle(std::chrono::milliseconds idle) {
    if (unread() && Clock::now() - last_send_ >= kReadGrace) mark_read();
    const auto now = Clock::now();
    bool changed = false;
    for (auto it = lent_.begin(); it != lent_.end();) {
        if (!it->second.preferred && it->second.seq <= read_seq_ && now - it->second.used >= idle) {
            clear(it->first);
            it = lent_.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    if (!changed) return;
    XSync(d_, False);
    take_error(d_);
    save_record();
}

void SpareKeycodes::return_all() {
    for (const auto& [keycode, lent] : lent_) clear(keycode);
    const bool changed = !lent_.empty();
    lent_.clear();
    if (changed) {
        XSync(d_, False);
        take_error(d_);
    }
    if (!record_path_.empty()) std::remove(record_path_.c_str());
}

// One line per keycode: the keycode and its keysym, in decimal.
void SpareKeycodes::save_record() const {
    if (record_path_.empty()) return;
    const std::string part = record_path_ + ".part";
    {
        std::ofstream out(part, std::ios::trunc);
        for (const auto& [keycode, lent] : lent_) out << keycode << ' ' << lent.sym << '\n';
        if (!out) return;
    }
    std::rename(part.c_str(), record_path_.c_str());
}

namespace {

const char kRecordPrefix[] = "zorv-x11-keycodes-";

// The process id a record file of the display names, or 0 for another file.
pid_t record_pid(const std::string& file_name, const std::string& display_tag) {
    const std::string prefix = kRecordPrefix + display_tag + "-";
    if (file_name.rfind(prefix, 0) != 0) return 0;
    const std::string rest = file_name.substr(prefix.size());
    char* end = nullptr;
    const long pid = std::strtol(rest.c_str(), &end, 10);
    if (pid <= 0 || !end || *end != '-') return 0;
    return static_cast<pid_t>(pid);
}

bool runs(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// Clears the keycodes of one record that still hold what it says.
void reclaim_record(Display* d, const std::string& path) {
    std::ifstream in(path);
    int keycode = 0;
    unsigned long sym = 0;
    int min = 0, max = 0;
    XDisplayKeycodes(d, &min, &max);
    while (in >> keycode >> sym) {
        if (keycode < min || keycode > max) continue;
        int per = 0;
        KeySym* now = XGetKeyboardMapping(d, static_cast<KeyCode>(keycode), 1, &per);
        const bool ours = now && per >= 2 && now[0] == sym && now[1] == sym;
        if (now) XFree(now);
        if (!ours) continue;
        KeySym none[2] = {NoSymbol, NoSymbol};
        trace("reclaim keycode %d left mapped to %#lx", keycode, sym);
        XChangeKeyboardMapping(d, keycode, 2, none, 1);
    }
    XSync(d, False);
    take_error(d);
}

}  // namespace

void SpareKeycodes::reclaim_left_over(Display* d, const std::string& record_dir, const std::string& tag) {
    if (record_dir.empty()) return;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(record_dir, ec)) {
        const std::string name = entry.path().filename().string();
        const pid_t pid = record_pid(name, tag);
        if (pid == 0 || runs(pid)) continue;
        reclaim_record(d, entry.path().string());
        std::filesystem::remove(entry.path(), ec);
    }
}

namespace {

bool private_folder(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

}  // namespace

std::string private_runtime_dir() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && private_folder(runtime)) return runtime;
    const char* tmp = std::getenv("TMPDIR");
    const std::string own = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/zorv-launcher-" + std::to_string(::getuid());
    ::mkdir(own.c_str(), 0700);
    return private_folder(own) ? own : std::string();
}

std::string keycode_record_path(const std::string& dir, const std::string& tag) {
    if (dir.empty()) return {};
    static int serial = 0;
    return dir + "/" + kRecordPrefix + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
}

std::string display_tag() {
    const char* display = std::getenv("DISPLAY");
    std::string tag = display ? display : "";
    for (char& c : tag)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.')) c = '_';
    return tag;
}

}  // namespace zorv::x11
