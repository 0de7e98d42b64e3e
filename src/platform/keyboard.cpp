#include "platform/keyboard.h"

#include <memory>
#include <stdexcept>
#include <thread>

namespace zorv {

std::vector<std::string> split_key_combo(const std::string& combo) {
    std::vector<std::string> keys;
    size_t start = 0;
    for (size_t i = 0; i <= combo.size(); ++i)
        if (i == combo.size() || (combo[i] == '+' && i > start)) {
            if (i == start) throw std::runtime_error("no key named in \"" + combo + "\"");
            keys.push_back(combo.substr(start, i - start));
            start = i + 1;
        }
    return keys;
}

void KeyboardFacility::expand(const Expansion& e) {
    for (size_t i = 0; i < e.erase; ++i) press("backspace");
    if (e.pause.count() > 0) std::this_thread::sleep_for(e.pause);
    for (const OutputPiece& piece : e.output) {
        if (piece.kind == OutputPiece::Kind::text) {
            type_text(piece.value);
            continue;
        }
        try {
            press(piece.value);
        } catch (...) {
        }
    }
}

KeyHookHandle KeyHandlerSet::add(KeyHandler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    const KeyHookHandle id = ++next_;
    handlers_[id] = std::move(handler);
    return id;
}

KeyHookHandle KeyHandlerSet::add_and_start(KeyHandler handler, const std::function<void()>& start) {
    std::lock_guard<std::mutex> lifecycle(lifecycle_);
    const KeyHookHandle id = add(std::move(handler));
    try {
        start();
    } catch (...) {
        remove(id);
        throw;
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
        if (handlers_.erase(handle) == 0) return;
        last = handlers_.empty();
    }
    if (last) stop();
}

size_t KeyHandlerSet::size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return handlers_.size();
}

void KeyHandlerSet::dispatch(const KeyEvent& ev) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [id, handler] : handlers_) {
        try {
            handler(ev);
        } catch (...) {
        }
    }
}

KeyHookHandle UnavailableKeyboard::install(KeyHandler) {
    throw std::runtime_error("no global keyboard hook on this desktop");
}

void UnavailableKeyboard::press(const std::string&) {
    throw std::runtime_error("no global keyboard hook on this desktop");
}

void UnavailableKeyboard::type_text(const std::string&) {
    throw std::runtime_error("no global keyboard hook on this desktop");
}

KeyboardFacility& system_keyboard() {
    static KeyboardFacility* const kb = make_system_keyboard().release();
    return *kb;
}

}  // namespace zorv
