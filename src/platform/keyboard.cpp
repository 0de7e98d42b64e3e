#include "platform/keyboard.h"

#include <memory>
#include <stdexcept>

namespace zorv {

KeyHookHandle KeyHandlerSet::add(KeyHandler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    const KeyHookHandle id = ++next_;
    handlers_[id] = std::move(handler);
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

std::u32string utf8_to_u32(const std::string& s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((cc >> 6) != 0x2) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3Fu);
        }
        if (!ok) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        out += cp;
        i += static_cast<size_t>(len);
    }
    return out;
}

std::string u32_to_utf8(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

std::string u32_to_utf8(const std::u32string& text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t cp : text) out += u32_to_utf8(cp);
    return out;
}

KeyboardFacility& system_keyboard() {
    static KeyboardFacility* const kb = make_system_keyboard().release();
    return *kb;
}

}  // namespace zorv
