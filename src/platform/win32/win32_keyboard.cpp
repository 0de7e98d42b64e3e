// The keyboard facility on Windows.
//
// Listening: a WH_KEYBOARD_LL hook installed on a thread of its own that runs
// a message loop. Windows removes a low-level hook without notice when its
// procedure keeps the system waiting past the hook time-out, so the procedure
// only copies the event (and the modifier state at that moment) onto a queue
// and returns at once; an event thread names the keys and calls the handlers.
//
// Sending: SendInput. Text goes as KEYEVENTF_UNICODE characters; line breaks,
// tabs and named keys as real key presses. Every input we send carries our
// marker in dwExtraInfo, and the hook procedure drops events that carry it,
// so our own keys never reach a handler, however late they arrive.
//
// A low-level hook makes every key press on the desktop wait for this
// process, so the hook and its threads run only while a handler is
// installed: the last remove() takes them down again.
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/keyboard.h"

namespace zorv {

namespace {

constexpr ULONG_PTR kOurMarker = 0x5A4F5256;  // "ZORV"

struct RawKey {
    DWORD vk;
    DWORD scan;
    DWORD flags;
    bool press;
    bool shift, ctrl, alt, win;
};

class Win32Keyboard;
std::atomic<Win32Keyboard*> g_listener{nullptr};

bool held(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

std::string vk_name(const RawKey& k) {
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

    // The key's unshifted character on the layout of the focused window.
    // Flag 4 keeps ToUnicodeEx from changing the dead-key state.
    DWORD thread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    HKL layout = GetKeyboardLayout(thread);
    BYTE state[256] = {};
    wchar_t buf[8] = {};
    const int n = ToUnicodeEx(k.vk, k.scan, state, buf, 8, 0x4, layout);
    if (n == 1 && buf[0] >= 0x20) return u32_to_utf8(static_cast<char32_t>(buf[0]));
    if (n == 2 && buf[0] >= 0xD800 && buf[0] < 0xDC00 && buf[1] >= 0xDC00 && buf[1] < 0xE000)
        return u32_to_utf8(static_cast<char32_t>(0x10000 + ((buf[0] - 0xD800) << 10) + (buf[1] - 0xDC00)));
    if (n < 0) return "dead key";
    return std::string("vk ").append(std::to_string(k.vk));
}

struct NamedVk {
    WORD vk;
    bool extended;
};

NamedVk name_to_vk(const std::string& name) {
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
        if (r != -1 && (r & 0xFF00) == 0) return {static_cast<WORD>(r & 0xFF), false};
    }
    throw std::runtime_error("no key named " + name);
}

INPUT vk_input(WORD vk, bool extended, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = (extended ? KEYEVENTF_EXTENDEDKEY : 0) | (up ? KEYEVENTF_KEYUP : 0);
    in.ki.dwExtraInfo = kOurMarker;
    return in;
}

INPUT unicode_input(wchar_t unit, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = 0;
    in.ki.wScan = unit;
    in.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
    in.ki.dwExtraInfo = kOurMarker;
    return in;
}

void send_all(std::vector<INPUT>& inputs) {
    if (inputs.empty()) return;
    const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    if (sent != inputs.size())
        throw std::runtime_error("SendInput sent " + std::to_string(sent) + " of " + std::to_string(inputs.size()) +
                                 " key events (error " + std::to_string(GetLastError()) + ")");
}

class Win32Keyboard final : public KeyboardFacility {
public:
    ~Win32Keyboard() override { stop(); }

    bool available() const override { return true; }

    KeyHookHandle install(KeyHandler handler) override {
        return handlers_.add_and_start(std::move(handler), [this] { start(); });
    }

    void remove(KeyHookHandle handle) override {
        // Waits for a handler call in progress; the last one out unhooks.
        handlers_.remove_and_stop_if_last(handle, [this] { stop(); });
    }

    void press(const std::string& combo) override {
        std::vector<NamedVk> keys;
        for (const std::string& name : split_key_combo(combo)) keys.push_back(name_to_vk(name));
        std::vector<INPUT> inputs;
        for (const NamedVk& k : keys) inputs.push_back(vk_input(k.vk, k.extended, false));
        for (auto it = keys.rbegin(); it != keys.rend(); ++it) inputs.push_back(vk_input(it->vk, it->extended, true));
        send_all(inputs);
    }

    void type_text(const std::string& utf8) override {
        const std::u32string text = utf8_to_u32(utf8);
        std::vector<INPUT> inputs;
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
        send_all(inputs);
    }

private:
    static LRESULT CALLBACK hook_proc(int code, WPARAM wp, LPARAM lp) {
        if (code == HC_ACTION) {
            const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lp);
            Win32Keyboard* self = g_listener.load();
            if (self && k->dwExtraInfo != kOurMarker) {
                RawKey r{};
                r.vk = k->vkCode;
                r.scan = k->scanCode;
                r.flags = k->flags;
                r.press = wp == WM_KEYDOWN || wp == WM_SYSKEYDOWN;
                r.shift = held(VK_SHIFT);
                r.ctrl = held(VK_CONTROL);
                r.alt = held(VK_MENU);
                r.win = held(VK_LWIN) || held(VK_RWIN);
                self->enqueue(r);
            }
        }
        return CallNextHookEx(nullptr, code, wp, lp);
    }

    void enqueue(const RawKey& k) {
        {
            std::lock_guard<std::mutex> lock(queue_mutex_);
            queue_.push_back(k);
        }
        queue_cv_.notify_one();
    }

    void start() {
        std::lock_guard<std::mutex> lock(start_mutex_);
        if (started_) return;
        Win32Keyboard* expected = nullptr;
        if (!g_listener.compare_exchange_strong(expected, this))
            throw std::runtime_error("another keyboard hook of this process is active");
        stopping_ = false;
        event_thread_ = std::thread([this] { event_loop(); });
        // The hook belongs to the thread that installs it, and so does the
        // error code of a failure: that thread hands it back.
        struct Outcome {
            bool hooked;
            DWORD error;
        };
        std::promise<Outcome> hooked;
        auto result = hooked.get_future();
        hook_thread_ = std::thread([this, &hooked] {
            MSG msg;
            PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // makes the message queue
            hook_thread_id_ = GetCurrentThreadId();
            HHOOK h = SetWindowsHookExW(WH_KEYBOARD_LL, &Win32Keyboard::hook_proc, GetModuleHandleW(nullptr), 0);
            const DWORD error = h ? 0 : GetLastError();
            hooked.set_value({h != nullptr, error});
            if (!h) return;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            UnhookWindowsHookEx(h);
        });
        const Outcome outcome = result.get();
        if (!outcome.hooked) {
            const DWORD err = outcome.error;
            hook_thread_.join();
            stop_event_thread();
            g_listener.store(nullptr);
            throw std::runtime_error("SetWindowsHookEx failed (error " + std::to_string(err) + ")");
        }
        started_ = true;
    }

    void stop() {
        std::lock_guard<std::mutex> lock(start_mutex_);
        if (!started_) return;
        // The hook thread's queue exists before start() returns; a post can
        // still fail when the queue is full, so it is tried again.
        while (!PostThreadMessageW(hook_thread_id_, WM_QUIT, 0, 0)) Sleep(1);
        hook_thread_.join();
        g_listener.store(nullptr);
        stop_event_thread();
        started_ = false;
    }

    void stop_event_thread() {
        {
            std::lock_guard<std::mutex> q(queue_mutex_);
            stopping_ = true;
        }
        queue_cv_.notify_all();
        if (event_thread_.joinable()) event_thread_.join();
        std::lock_guard<std::mutex> q(queue_mutex_);
        queue_.clear();  // nothing typed before a restart is reported after it
    }

    void event_loop() {
        for (;;) {
            RawKey k;
            {
                std::unique_lock<std::mutex> lock(queue_mutex_);
                queue_cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                if (queue_.empty()) return;
                k = queue_.front();
                queue_.pop_front();
            }
            KeyEvent ev;
            ev.event_type = k.press ? "down" : "up";
            if (k.shift) ev.modifiers.push_back("shift");
            if (k.ctrl) ev.modifiers.push_back("ctrl");
            if (k.alt) ev.modifiers.push_back("alt");
            if (k.win) ev.modifiers.push_back("windows");
            ev.name = vk_name(k);
            handlers_.dispatch(ev);
        }
    }

    std::mutex start_mutex_;
    bool started_ = false;
    std::thread hook_thread_;
    std::thread event_thread_;
    std::atomic<DWORD> hook_thread_id_{0};

    std::mutex queue_mutex_;
    std::condition_variable queue_cv_;
    std::deque<RawKey> queue_;
    bool stopping_ = false;

    KeyHandlerSet handlers_;
};

}  // namespace

std::unique_ptr<KeyboardFacility> make_system_keyboard() { return std::make_unique<Win32Keyboard>(); }

}  // namespace zorv
