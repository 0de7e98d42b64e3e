// A keyboard facility for tests: records what is sent, can be told to fail,
// and delivers key events to the installed handlers on the calling thread.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/keyboard.h"

namespace zorv::test {

class FakeKeyboard : public KeyboardFacility {
public:
    using Clock = std::chrono::steady_clock;

    bool is_available = true;
    bool fail_install = false;
    bool fail_type = false;
    std::vector<std::string> failing_presses;  // combos whose press fails
    std::function<void()> during_send;          // runs inside every press/type
    bool secret_focus = false;                  // what focus_is_secret() says
    std::string program;                        // what foreground_program() says
    std::vector<std::pair<std::u32string, std::u32string>> prepared;  // every prepare() call

    std::vector<std::string> sent;              // "press:backspace", "type:rodero"
    std::vector<Clock::time_point> sent_at;
    int installs = 0;
    int removes = 0;

    bool available() const override { return is_available; }

    Result<KeyHookHandle> install(KeyHandler handler) override {
        if (fail_install) return fail("install refused");
        ++installs;
        handlers_[++next_] = std::move(handler);
        return next_;
    }

    void remove(KeyHookHandle handle) override {
        ++removes;
        handlers_.erase(handle);
    }

    Status press(const std::string& combo) override {
        record("press:" + combo);
        for (const std::string& f : failing_presses)
            if (f == combo) return fail("press failed");
        return {};
    }

    Status type_text(const std::string& text) override {
        record("type:" + text);
        if (fail_type) return fail("type failed");
        return {};
    }

    void prepare(const std::u32string& text, const std::u32string& held_keys) override {
        prepared.emplace_back(text, held_keys);
    }
    bool focus_is_secret() const override { return secret_focus; }
    std::string foreground_program() const override { return program; }

    size_t handler_count() const { return handlers_.size(); }

    // Delivers one event, written "[up:][mod+...]name", e.g. "a", "shift+/",
    // "ctrl+backspace", "up:enter", or "<context>" for a context change.
    // Names that hold '+' are not supported.
    void key(const std::string& written) {
        KeyEvent ev;
        std::string rest = written;
        if (rest == "<context>") {
            deliver({"", KeyEventType::context_change, {}});
            return;
        }
        if (rest.rfind("up:", 0) == 0) {
            ev.type = KeyEventType::up;
            rest = rest.substr(3);
        }
        static const std::map<std::string, Modifier> mods = {
            {"shift", Modifier::shift}, {"ctrl", Modifier::ctrl}, {"alt", Modifier::alt}, {"windows", Modifier::windows}};
        size_t plus;
        while (rest.size() > 1 && (plus = rest.find('+')) != std::string::npos && plus > 0) {
            ev.modifiers.add(mods.at(rest.substr(0, plus)));
            rest = rest.substr(plus + 1);
        }
        ev.name = rest;
        deliver(ev);
    }

    void keys(const std::vector<std::string>& events) {
        for (const auto& s : events) key(s);
    }

    void deliver(const KeyEvent& ev) {
        auto copy = handlers_;
        for (auto& [id, h] : copy) h(ev);
    }

private:
    void record(const std::string& what) {
        sent.push_back(what);
        sent_at.push_back(Clock::now());
        if (during_send) during_send();
    }

    std::map<KeyHookHandle, KeyHandler> handlers_;
    KeyHookHandle next_ = 0;
};

}  // namespace zorv::test
