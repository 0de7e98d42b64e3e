#include "platform/keyboard.h"

#include <memory>
#include <thread>

namespace zorv {

Result<std::vector<std::string>> split_key_combo(const std::string& combo) {
    std::vector<std::string> keys;
    size_t start = 0;
    for (size_t i = 0; i <= combo.size(); ++i)
        if (i == combo.size() || (combo[i] == '+' && i > start)) {
            if (i == start) return fail("no key named in \"" + combo + "\"");
            keys.push_back(combo.substr(start, i - start));
            start = i + 1;
        }
    return keys;
}

// A combination that fails is skipped: the rest of the output still goes.
Status KeyboardFacility::expand(const Expansion& e) {
    for (size_t i = 0; i < e.erase; ++i)
        if (Status s = press("backspace"); !s) return s;
    if (e.pause.count() > 0) std::this_thread::sleep_for(e.pause);
    for (const OutputPiece& piece : e.output) {
        if (piece.kind == OutputPiece::Kind::combo) {
            (void)press(piece.value);
            continue;
        }
        if (Status s = type_text(piece.value); !s) return s;
    }
    return {};
}

KeyHookHandle KeyHandlerSet::add(KeyHandler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counting up before use makes the first handle 1, which keeps 0 invalid.
    const KeyHookHandle id = ++next_;
    handlers_[id] = std::move(handler);
    return id;
}

Result<KeyHookHandle> KeyHandlerSet::add_and_start(KeyHandler handler, const std::function<Status()>& start) {
    std::lock_guard<std::mutex> lifecycle(lifecycle_);
    const KeyHookHandle id = add(std::move(handler));
    if (Status started = start(); !started) {
        remove(id);
        return started.error_value();
    }
    return id;
}

void KeyHandlerSet::remove(KeyHookHandle handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    handlers_.erase(handle);
}

void KeyHandlerSet::remove_and_stop_if_last(KeyHookHandle handle, const std::function<void()>& stop) {
    std::lock_guard<std::mutex> lifecycle(lifecycle_);
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An unknown handle returns here, so removing twice cannot run stop twice.
        if (handlers_.erase(handle) == 0) return;
        last = handlers_.empty();
    }
    // mutex_ is released by now, so stop may wait for a thread that is still in dispatch.
    if (last) stop();
}

size_t KeyHandlerSet::size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return handlers_.size();
}

void KeyHandlerSet::dispatch(const KeyEvent& ev) {
    // Held while handlers run: one that calls add, remove or size on this set would lock the mutex
    // a second time.
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [id, handler] : handlers_) {
        try {
            handler(ev);
        } catch (...) {
        }
    }
}

namespace {
constexpr const char* kNoHook = "no global keyboard hook on this desktop";
}

Result<KeyHookHandle> UnavailableKeyboard::install(KeyHandler) { return fail(kNoHook); }

Status UnavailableKeyboard::press(const std::string&) { return fail(kNoHook); }

Status UnavailableKeyboard::type_text(const std::string&) { return fail(kNoHook); }

KeyboardFacility& system_keyboard() {
    // If creation throws, the static stays uninitialised and the next call tries again.
    static KeyboardFacility* const kb = make_system_keyboard().release();
    return *kb;
}

}  // namespace zorv
