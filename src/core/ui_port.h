// What the core asks of the user interface. The Qt layer implements it; tests
// use a fake whose queue they drain by hand.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace zorv {

enum class NativeBox { Error, Warning, Info };

class UiPort {
public:
    virtual ~UiPort() = default;
    // Runs fn on the UI thread (a zero-delay timer). Safe from any thread.
    virtual void post(std::function<void()> fn) = 0;
    virtual void post_after(int delay_ms, std::function<void()> fn) = 0;
    // Appends one complete line (tag ... "\n") to the log box. Any thread.
    virtual void log(const std::string& line) = 0;
    // Themed boxes: return at once. UI thread.
    virtual void show_success(const std::string& title, const std::string& msg) = 0;
    virtual void show_error(const std::string& title, const std::string& msg) = 0;
    // Native boxes: block until dismissed. From a worker the call waits for
    // the UI thread's answer.
    virtual void native_box(NativeBox kind, const std::string& title, const std::string& msg) = 0;
    virtual bool ask_yes_no(const std::string& title, const std::string& msg) = 0;
    // The password dialog; absent when cancelled. UI thread.
    virtual std::optional<std::string> ask_password(const std::string& username) = 0;
};

}  // namespace zorv
