// The keyboard facility on Windows.
//
// Listening: WH_KEYBOARD_LL and WH_MOUSE_LL hooks installed on a thread of
// their own that runs a message loop. The keyboard hook procedure names the
// key and calls the handlers itself, so that a handler's decision takes
// effect on that very key: the key that completes a trigger is swallowed
// (it never reaches the application, so one Backspace fewer is needed), and
// the keys the user types while that expansion is pending or on its way are
// swallowed and kept (KeyHoldBack). Windows removes a low-level hook without
// notice when its procedure keeps the system waiting past the hook time-out,
// so the procedure does no more than that: the handlers' work per key is a
// lookup of well under a microsecond, and sending is left to a sender thread.
//
// Sending: SendInput. An expansion goes out in one SendInput call, whose
// events are not interleaved with other input: the Backspaces, the text (as
// KEYEVENTF_UNICODE characters; line breaks, tabs and combinations as real
// key presses), then the kept keys as they were typed. Every input we send
// carries our tag in dwExtraInfo. Our own keys pass the hook unreported;
// replayed kept keys are reported as typed (they enter the handlers' view
// then, in order), and the batch's last event tells the hook the batch is
// through.
//
// Context: a mouse button press, another window coming to the foreground
// (SetWinEventHook with EVENT_SYSTEM_FOREGROUND, and a look at the
// foreground window on a timer where no such event comes, as under Wine;
// both on the hook thread: a round trip to another window between two keys
// counts too), and a key typed into another foreground window than the key
// before, are reported as context changes.
//
// Low-level hooks make every key press and mouse event on the desktop wait
// for this process, so the hooks and their threads run only while a handler
// is installed: the last remove() takes them down again.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cwctype>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/key_hold_back.h"
#include "platform/keyboard.h"
#include "platform/win32/hook_trace.h"
#include "platform/win32/wide_text.h"

namespace zorv {

namespace {

using win32::hook_trace;
using win32::hook_trace_write;

// dwExtraInfo of our inputs: the tag, with flags in the low bits.
constexpr ULONG_PTR kTagMask = ~static_cast<ULONG_PTR>(0xF);
constexpr ULONG_PTR kOurTag = 0x5A4F5250;  // "ZORP"
constexpr ULONG_PTR kReplayed = 1;         // a kept key of the user's, sent again
constexpr ULONG_PTR kLast = 2;             // the last event of an expansion's batch

// How often the hook thread looks at the foreground window, in ms.
constexpr UINT kForegroundPollMs = 25;

bool is_ours(ULONG_PTR extra) { return (extra & kTagMask) == kOurTag; }

struct RawKey {
    DWORD vk;
    DWORD scan;
    DWORD flags;  // LLKHF_EXTENDED, LLKHF_UP, ...
    bool press;
};

// An expansion as the sender sends it.
struct SendJob {
    size_t erase;
    std::vector<OutputPiece> output;
};

class Win32Keyboard;
std::atomic<Win32Keyboard*> g_listener{nullptr};

bool held(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

// The name of a key that has one of its own; empty for a key that stands
// for a character of the layout.
std::string fixed_name(const RawKey& k) {
    switch (k.vk) {
        case VK_BACK: return "backspace";
        case VK_RETURN: return "enter";
        case VK_TAB: return "tab";
        case VK_SPACE: return "space";
        case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT: return "shift";
        case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL: return "ctrl";
        case VK_MENU: case VK_LMENU: case VK_RMENU: return "alt";
        case VK_LWIN: case VK_RWIN: return "windows";
        case VK_ESCAPE: return "esc";
        case VK_LEFT: return "left";
        case VK_RIGHT: return "right";
        case VK_UP: return "up";
        case VK_DOWN: return "down";
        case VK_HOME: return "home";
        case VK_END: return "end";
        case VK_PRIOR: return "page up";
        case VK_NEXT: return "page down";
        case VK_INSERT: return "insert";
        case VK_DELETE: return "delete";
        case VK_CLEAR: return "clear";
        case VK_CAPITAL: return "caps lock";
        case VK_NUMLOCK: return "num lock";
        case VK_SCROLL: return "scroll lock";
        case VK_APPS: return "menu";
        case VK_SNAPSHOT: return "print screen";
        case VK_PAUSE: return "pause";
        case VK_DIVIDE: return "num divide";
        case VK_MULTIPLY: return "num multiply";
        case VK_ADD: return "num add";
        case VK_SUBTRACT: return "num subtract";
        case VK_DECIMAL: return "num decimal";
        default: break;
    }
    if (k.vk >= VK_NUMPAD0 && k.vk <= VK_NUMPAD9) return std::string("num ").append(std::to_string(k.vk - VK_NUMPAD0));
    if (k.vk >= VK_F1 && k.vk <= VK_F24) return std::string("f").append(std::to_string(k.vk - VK_F1 + 1));

    return {};
}

// The key's unshifted character on a layout. Flag 4 keeps ToUnicodeEx from
// changing the dead-key state.
std::string layout_name(const RawKey& k, HKL layout) {
    BYTE state[256] = {};
    wchar_t buf[8] = {};
    const int n = ToUnicodeEx(k.vk, k.scan, state, buf, 8, 0x4, layout);
    if (n == 1 && buf[0] >= 0x20) return u32_to_utf8(static_cast<char32_t>(buf[0]));
    if (n == 2 && buf[0] >= 0xD800 && buf[0] < 0xDC00 && buf[1] >= 0xDC00 && buf[1] < 0xE000)
        return u32_to_utf8(static_cast<char32_t>(0x10000 + ((buf[0] - 0xD800) << 10) + (buf[1] - 0xDC00)));
    if (n < 0) return "dead key";
    return std::string("vk ").append(std::to_string(k.vk));
}

// The names of keys, each worked out once per layout: ToUnicodeEx asks the
// X server under Wine, and the window's thread takes a server call, too
// slow to do for every key inside the hook. Used by the hook thread only.
class KeyNames {
public:
    std::string name(const RawKey& k, HWND foreground) {
        std::string fixed = fixed_name(k);
        if (!fixed.empty()) return fixed;
        if (foreground != window_) {
            window_ = foreground;
            thread_ = GetWindowThreadProcessId(foreground, nullptr);
        }
        const HKL layout = GetKeyboardLayout(thread_);
        const auto key = std::make_tuple(layout, k.vk, k.scan);
        auto it = names_.find(key);
        if (it != names_.end()) return it->second;
        if (names_.size() > 4096) names_.clear();
        return names_.emplace(key, layout_name(k, layout)).first->second;
    }

private:
    HWND window_ = nullptr;
    DWORD thread_ = 0;
    std::map<std::tuple<HKL, DWORD, DWORD>, std::string> names_;
};

struct NamedVk {
    WORD vk;
    bool extended;
};

Result<NamedVk> name_to_vk(const std::string& name) {
    static const std::map<std::string, NamedVk> names = {
        {"backspace", {VK_BACK, false}}, {"enter", {VK_RETURN, false}},  {"tab", {VK_TAB, false}},
        {"space", {VK_SPACE, false}},    {"esc", {VK_ESCAPE, false}},    {"delete", {VK_DELETE, true}},
        {"left", {VK_LEFT, true}},       {"right", {VK_RIGHT, true}},    {"up", {VK_UP, true}},
        {"down", {VK_DOWN, true}},       {"home", {VK_HOME, true}},      {"end", {VK_END, true}},
        {"shift", {VK_SHIFT, false}},    {"ctrl", {VK_CONTROL, false}},  {"alt", {VK_MENU, false}},
        {"windows", {VK_LWIN, true}},
    };
    auto it = names.find(name);
    if (it != names.end()) return it->second;
    const std::u32string u = utf8_to_u32(name);
    if (u.size() == 1 && u[0] < 0x10000) {
        const SHORT r = VkKeyScanW(static_cast<wchar_t>(u[0]));
        if (r != -1 && (r & 0xFF00) == 0) return NamedVk{static_cast<WORD>(r & 0xFF), false};
    }
    return fail("no key named " + name);
}

INPUT vk_input(WORD vk, bool extended, bool up, ULONG_PTR flags = 0) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = (extended ? KEYEVENTF_EXTENDEDKEY : 0) | (up ? KEYEVENTF_KEYUP : 0);
    in.ki.dwExtraInfo = kOurTag | flags;
    return in;
}

INPUT unicode_input(wchar_t unit, bool up, ULONG_PTR flags = 0) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = 0;
    in.ki.wScan = unit;
    in.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
    in.ki.dwExtraInfo = kOurTag | flags;
    return in;
}

// A kept key sent again as it was typed.
INPUT replayed_input(const RawKey& k) {
    if (k.vk == VK_PACKET) return unicode_input(static_cast<wchar_t>(k.scan), !k.press, kReplayed);
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = static_cast<WORD>(k.vk);
    in.ki.wScan = static_cast<WORD>(k.scan);
    in.ki.dwFlags = ((k.flags & LLKHF_EXTENDED) ? KEYEVENTF_EXTENDEDKEY : 0) | (k.press ? 0 : KEYEVENTF_KEYUP);
    in.ki.dwExtraInfo = kOurTag | kReplayed;
    return in;
}

// Nothing is added when a key of the combination has no key here.
Status add_combo(const std::string& combo, std::vector<INPUT>& inputs) {
    const Result<std::vector<std::string>> names = split_key_combo(combo);
    if (!names) return names.error_value();
    std::vector<NamedVk> keys;
    for (const std::string& name : *names) {
        const Result<NamedVk> key = name_to_vk(name);
        if (!key) return key.error_value();
        keys.push_back(*key);
    }
    for (const NamedVk& k : keys) inputs.push_back(vk_input(k.vk, k.extended, false));
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) inputs.push_back(vk_input(it->vk, it->extended, true));
    return {};
}

void add_text(const std::u32string& text, std::vector<INPUT>& inputs) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'\r' || c == U'\n') {
            if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') continue;
            inputs.push_back(vk_input(VK_RETURN, false, false));
            inputs.push_back(vk_input(VK_RETURN, false, true));
        } else if (c == U'\t') {
            inputs.push_back(vk_input(VK_TAB, false, false));
            inputs.push_back(vk_input(VK_TAB, false, true));
        } else if (c >= 0x10000) {
            const wchar_t hi = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            const wchar_t lo = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            inputs.push_back(unicode_input(hi, false));
            inputs.push_back(unicode_input(lo, false));
            inputs.push_back(unicode_input(hi, true));
            inputs.push_back(unicode_input(lo, true));
        } else {
            inputs.push_back(unicode_input(static_cast<wchar_t>(c), false));
            inputs.push_back(unicode_input(static_cast<wchar_t>(c), true));
        }
    }
}

// The Backspaces and the output of an expansion; a combination without a
// key here is left out.
void add_expansion(size_t erase, const std::vector<OutputPiece>& output, std::vector<INPUT>& inputs) {
    for (size_t i = 0; i < erase; ++i) (void)add_combo("backspace", inputs);
    for (const OutputPiece& piece : output) {
        if (piece.kind == OutputPiece::Kind::text) add_text(utf8_to_u32(piece.value), inputs);
        else (void)add_combo(piece.value, inputs);
    }
}

UINT send_inputs(std::vector<INPUT>& inputs) {
    if (inputs.empty()) return 0;
    return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

Status send_all(std::vector<INPUT>& inputs) {
    const UINT sent = send_inputs(inputs);
    if (sent != inputs.size())
        return fail("SendInput sent " + std::to_string(sent) + " of " + std::to_string(inputs.size()) +
                    " key events (error " + std::to_string(GetLastError()) + ")");
    return {};
}

// The focused control of the foreground window is an edit control that
// hides its text.
bool focused_edit_is_password() {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    const DWORD thread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    if (!thread || !GetGUIThreadInfo(thread, &info) || !info.hwndFocus) return false;
    wchar_t cls[64] = {};
    const int n = GetClassNameW(info.hwndFocus, cls, 64);
    std::wstring name(cls, n > 0 ? static_cast<size_t>(n) : 0);
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(c));
    if (name.find(L"edit") == std::wstring::npos) return false;
    return (GetWindowLongPtrW(info.hwndFocus, GWL_STYLE) & ES_PASSWORD) != 0;
}

// The file name of the program whose window is in front, from its process
// image; empty when the process cannot be asked.
std::string foreground_image_name() {
    DWORD pid = 0;
    GetWindowThreadProcessId(GetForegroundWindow(), &pid);
    if (!pid) return {};
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return {};
    std::wstring path(32768, L'\0');
    DWORD n = static_cast<DWORD>(path.size());
    const BOOL ok = QueryFullProcessImageNameW(process, 0, path.data(), &n);
    CloseHandle(process);
    if (!ok) return {};
    path.resize(n);
    const size_t slash = path.find_last_of(L"\\/");
    return win32::to_utf8(slash == std::wstring::npos ? path : path.substr(slash + 1));
}

class Win32Keyboard final : public KeyboardFacility {
public:
    ~Win32Keyboard() override { stop(); }

    bool available() const override { return true; }

    Result<KeyHookHandle> install(KeyHandler handler) override {
        return handlers_.add_and_start(std::move(handler), [this] { return start(); });
    }

    void remove(KeyHookHandle handle) override {
        // Waits for a handler call in progress; the last one out unhooks.
        handlers_.remove_and_stop_if_last(handle, [this] { stop(); });
    }

    Status press(const std::string& combo) override {
        std::vector<INPUT> inputs;
        if (Status added = add_combo(combo, inputs); !added) return added;
        return send_all(inputs);
    }

    Status type_text(const std::string& utf8) override {
        std::vector<INPUT> inputs;
        add_text(utf8_to_u32(utf8), inputs);
        return send_all(inputs);
    }

    // Inside the hook (a handler deciding on the key it is handling) the
    // key is swallowed and the expansion goes to the sender; elsewhere it
    // is sent at once, in one piece.
    Status expand(const Expansion& e) override {
        if (GetCurrentThreadId() == hook_thread_id_.load() && handling_) {
            decision_ = SendJob{e.erase > 0 ? e.erase - 1 : 0, e.output};
            return {};
        }
        std::vector<INPUT> inputs;
        add_expansion(e.erase, e.output, inputs);
        return send_all(inputs);
    }

    bool focus_is_secret() const override { return focused_edit_is_password(); }
    std::string foreground_program() const override { return foreground_image_name(); }

private:
    static LRESULT CALLBACK keyboard_proc(int code, WPARAM wp, LPARAM lp) {
        Win32Keyboard* self = g_listener.load();
        if (code == HC_ACTION && self && self->swallow(wp, *reinterpret_cast<const KBDLLHOOKSTRUCT*>(lp))) return 1;
        return CallNextHookEx(nullptr, code, wp, lp);
    }

    static LRESULT CALLBACK mouse_proc(int code, WPARAM wp, LPARAM lp) {
        Win32Keyboard* self = g_listener.load();
        const bool button =
            wp == WM_LBUTTONDOWN || wp == WM_RBUTTONDOWN || wp == WM_MBUTTONDOWN || wp == WM_XBUTTONDOWN;
        if (code == HC_ACTION && self && button) {
            hook_trace('M');
            self->handlers_.dispatch({"", KeyEventType::context_change, {}});
        }
        return CallNextHookEx(nullptr, code, wp, lp);
    }

    static void CALLBACK foreground_proc(HWINEVENTHOOK, DWORD event, HWND, LONG, LONG, DWORD, DWORD) {
        Win32Keyboard* self = g_listener.load();
        if (event == EVENT_SYSTEM_FOREGROUND && self) self->foreground_check('F');
    }

    // Another window is in front since the last look: the handlers start
    // again. On the hook thread (the event hook's and the timer's calls come
    // through its message loop), like every key.
    void foreground_check(char why) {
        const HWND foreground = GetForegroundWindow();
        if (foreground == last_foreground_) return;
        last_foreground_ = foreground;
        hook_trace(why, static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(foreground)));
        handlers_.dispatch({"", KeyEventType::context_change, {}});
    }

    // The hook's decision on one key: true to swallow it.
    bool swallow(WPARAM wp, const KBDLLHOOKSTRUCT& k) {
        const RawKey key{k.vkCode, k.scanCode, k.flags, wp == WM_KEYDOWN || wp == WM_SYSKEYDOWN};
        hook_trace('K', k.vkCode, k.scanCode, k.flags, key.press, k.dwExtraInfo);
        if (!is_ours(k.dwExtraInfo)) {
            {
                std::lock_guard<std::mutex> lock(hold_mutex_);
                if (hold_.user_key(key, std::chrono::steady_clock::now())) {
                    hook_trace('h', key.vk, key.press);
                    return true;
                }
            }
            const bool trigger = handle(key);
            hook_trace(trigger ? 'T' : 'p', key.vk, key.press);
            return trigger;
        }
        bool swallowed = false;
        if (k.dwExtraInfo & kReplayed)
            swallowed = replayed(key);
        else
            ours_seen();
        if (k.dwExtraInfo & kLast) {
            hook_trace('L');
            {
                std::lock_guard<std::mutex> lock(hold_mutex_);
                hold_.batch_done();
            }
            send_cv_.notify_one();
        }
        return swallowed;
    }

    // One of our events passed: its batch is still coming.
    void ours_seen() {
        std::lock_guard<std::mutex> lock(hold_mutex_);
        hold_.ours_seen(std::chrono::steady_clock::now());
    }

    // A kept key of the user's, sent again: kept once more behind an
    // expansion that a key replayed before it completed, or reported as
    // typed. True to swallow it.
    bool replayed(const RawKey& key) {
        bool kept = false;
        {
            std::lock_guard<std::mutex> lock(hold_mutex_);
            kept = hold_.replayed_key(key, std::chrono::steady_clock::now());
        }
        const bool swallowed = kept || handle(key);
        hook_trace(kept ? 'k' : (swallowed ? 't' : 'r'), key.vk, key.press);
        return swallowed;
    }

    // Reports a key to the handlers; true when one of them expanded on it.
    bool handle(const RawKey& key) {
        const HWND foreground = GetForegroundWindow();
        if (foreground != last_foreground_) {
            last_foreground_ = foreground;
            hook_trace('C', static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(foreground)));
            handlers_.dispatch({"", KeyEventType::context_change, {}});
        }
        KeyEvent ev;
        ev.type = key.press ? KeyEventType::down : KeyEventType::up;
        if (held(VK_SHIFT)) ev.modifiers.add(Modifier::shift);
        if (held(VK_CONTROL)) ev.modifiers.add(Modifier::ctrl);
        if (held(VK_MENU)) ev.modifiers.add(Modifier::alt);
        if (held(VK_LWIN) || held(VK_RWIN)) ev.modifiers.add(Modifier::windows);
        ev.name = names_.name(key, foreground);
        handling_ = true;
        handlers_.dispatch(ev);
        handling_ = false;
        if (!decision_) return false;
        {
            std::lock_guard<std::mutex> lock(hold_mutex_);
            hold_.decided(std::move(*decision_));
        }
        decision_.reset();
        send_cv_.notify_one();
        return true;
    }

    void send_loop() {
        for (;;) {
            std::optional<KeyHoldBack<RawKey, SendJob>::Batch> batch;
            {
                std::unique_lock<std::mutex> lock(hold_mutex_);
                // Woken by the hook; the time-out lets a lost batch expire.
                send_cv_.wait_for(lock, std::chrono::milliseconds(50), [&] {
                    return sender_stopping_ || (batch = hold_.take(std::chrono::steady_clock::now())).has_value();
                });
                if (sender_stopping_) return;
                if (!batch) continue;
            }
            send_batch(*batch);
        }
    }

    // One SendInput call: the expansion, then the kept keys; the last event
    // marked. What could not be sent of the kept keys is kept again.
    void send_batch(const KeyHoldBack<RawKey, SendJob>::Batch& batch) {
        std::vector<INPUT> inputs;
        if (batch.job) add_expansion(batch.job->erase, batch.job->output, inputs);
        const size_t first_key = inputs.size();
        for (const RawKey& k : batch.keys) inputs.push_back(replayed_input(k));
        if (!inputs.empty()) inputs.back().ki.dwExtraInfo |= kLast;
        hook_trace('B', batch.job ? 1 : 0, static_cast<unsigned long>(batch.keys.size()),
                   static_cast<unsigned long>(inputs.size()));
        for (const RawKey& k : batch.keys) hook_trace('b', k.vk, k.press);
        const UINT sent = send_inputs(inputs);
        hook_trace('S', sent, static_cast<unsigned long>(inputs.size()), sent == inputs.size() ? 0 : GetLastError());
        if (sent == inputs.size() && !inputs.empty()) return;
        std::lock_guard<std::mutex> lock(hold_mutex_);
        const size_t keys_sent = sent > first_key ? sent - first_key : 0;
        const auto first_unsent = batch.keys.begin() + static_cast<std::ptrdiff_t>(keys_sent);
        hold_.unsent(std::vector<RawKey>(first_unsent, batch.keys.end()));
    }

    Status start() {
        std::lock_guard<std::mutex> lock(start_mutex_);
        if (started_) return {};
        Win32Keyboard* expected = nullptr;
        if (!g_listener.compare_exchange_strong(expected, this))
            return fail("another keyboard hook of this process is active");
        {
            std::lock_guard<std::mutex> h(hold_mutex_);
            hold_ = KeyHoldBack<RawKey, SendJob>();
            sender_stopping_ = false;
        }
        sender_ = std::thread([this] { send_loop(); });
        const DWORD error = start_hook_thread();
        if (error != 0) {
            stop_sender();
            g_listener.store(nullptr);
            return fail("SetWindowsHookEx failed (error " + std::to_string(error) + ")");
        }
        started_ = true;
        return {};
    }

    // Starts the hook thread; 0, or the error of a hook that could not be
    // installed (the hook, and its error code, belong to that thread).
    DWORD start_hook_thread() {
        std::promise<DWORD> hooked;
        auto result = hooked.get_future();
        hook_thread_ = std::thread([this, &hooked] {
            MSG msg;
            PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // makes the message queue
            hook_thread_id_ = GetCurrentThreadId();
            const HMODULE self = GetModuleHandleW(nullptr);
            HHOOK keys = SetWindowsHookExW(WH_KEYBOARD_LL, &Win32Keyboard::keyboard_proc, self, 0);
            const DWORD error = keys ? 0 : GetLastError();
            HHOOK mouse = keys ? SetWindowsHookExW(WH_MOUSE_LL, &Win32Keyboard::mouse_proc, self, 0) : nullptr;
            HWINEVENTHOOK foreground =
                keys ? SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr,
                                       &Win32Keyboard::foreground_proc, 0, 0, WINEVENT_OUTOFCONTEXT)
                     : nullptr;
            last_foreground_ = GetForegroundWindow();
            hooked.set_value(keys ? 0 : (error ? error : ERROR_HOOK_NOT_INSTALLED));
            if (!keys) return;
            // Wine sends no foreground events: there a look every
            // kForegroundPollMs sees a window change between two keys.
            const UINT_PTR timer = SetTimer(nullptr, 0, kForegroundPollMs, nullptr);
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
                if (msg.message == WM_TIMER && msg.hwnd == nullptr) {
                    foreground_check('P');
                    continue;
                }
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            if (timer) KillTimer(nullptr, timer);
            if (foreground) UnhookWinEvent(foreground);
            if (mouse) UnhookWindowsHookEx(mouse);
            UnhookWindowsHookEx(keys);
        });
        const DWORD error = result.get();
        if (error != 0) hook_thread_.join();
        return error;
    }

    void stop() {
        std::lock_guard<std::mutex> lock(start_mutex_);
        if (!started_) return;
        // The hook thread's queue exists before start() returns; a post can
        // still fail when the queue is full, so it is tried again.
        while (!PostThreadMessageW(hook_thread_id_, WM_QUIT, 0, 0)) Sleep(1);
        hook_thread_.join();
        hook_thread_id_ = 0;
        g_listener.store(nullptr);
        stop_sender();
        send_what_is_kept();
        started_ = false;
        hook_trace_write();
    }

    // With the hook gone, what it still kept goes out at once: a key the
    // user typed is never lost.
    void send_what_is_kept() {
        std::optional<KeyHoldBack<RawKey, SendJob>::Batch> batch;
        {
            std::lock_guard<std::mutex> h(hold_mutex_);
            hold_.batch_done();
            batch = hold_.take(std::chrono::steady_clock::now());
        }
        if (batch) send_batch(*batch);
    }

    void stop_sender() {
        {
            std::lock_guard<std::mutex> h(hold_mutex_);
            sender_stopping_ = true;
        }
        send_cv_.notify_all();
        if (sender_.joinable()) sender_.join();
    }

    std::mutex start_mutex_;
    bool started_ = false;
    std::thread hook_thread_;
    std::atomic<DWORD> hook_thread_id_{0};

    // Touched by the hook thread only.
    HWND last_foreground_ = nullptr;
    KeyNames names_;
    bool handling_ = false;
    std::optional<SendJob> decision_;

    std::mutex hold_mutex_;
    std::condition_variable send_cv_;
    KeyHoldBack<RawKey, SendJob> hold_;
    bool sender_stopping_ = false;
    std::thread sender_;

    KeyHandlerSet handlers_;
};

}  // namespace

std::unique_ptr<KeyboardFacility> make_system_keyboard() { return std::make_unique<Win32Keyboard>(); }

}  // namespace zorv
