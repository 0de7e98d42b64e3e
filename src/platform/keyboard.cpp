#include "platform/keyboard.h"

#include <memory>
#include <stdexcept>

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

KeyHookHandle KeyHandlerSet::add(KeyHandler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    const KeyHookHandle id = ++next_;
    handlers_[id] = std::move(handler);
    return id;
}

KeyHookHandle KeyHandlerSet::add_and_start(KeyHandler handler, const std::function<void()>& start) {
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
