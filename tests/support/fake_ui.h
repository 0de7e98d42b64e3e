// A UiPort that records what the core shows and runs posted callbacks only
// when the test drains its queue.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/ui_port.h"

namespace zorv::test {

struct ShownBox {
    std::string kind;  // "success", "error", "native-error", "native-warning", "native-info", "yes-no"
    std::string title;
    std::string msg;
    bool operator==(const ShownBox&) const = default;
};

class FakeUi : public UiPort {
public:
    void post(std::function<void()> fn) override {
        std::lock_guard<std::mutex> lock(mu_);
        queue_.push_back(std::move(fn));
    }
    // The delay is dropped and order of posting decides: a callback posted with a long delay runs
    // before one posted after it with none.
    void post_after(int, std::function<void()> fn) override { post(std::move(fn)); }
    void log(const std::string& line) override {
        std::lock_guard<std::mutex> lock(mu_);
        lines.push_back(line);
    }
    void show_success(const std::string& title, const std::string& msg) override { add({"success", title, msg}); }
    void show_error(const std::string& title, const std::string& msg) override { add({"error", title, msg}); }
    void native_box(NativeBox kind, const std::string& title, const std::string& msg) override {
        // Any kind other than Error and Warning is recorded as "native-info".
        add({kind == NativeBox::Error ? "native-error" : kind == NativeBox::Warning ? "native-warning" : "native-info",
             title, msg});
    }
    bool ask_yes_no(const std::string& title, const std::string& msg) override {
        // The question is recorded like a box; the answer is the value the test set beforehand,
        // "no" by default.
        add({"yes-no", title, msg});
        return yes_no_answer;
    }
    // Unlike the yes-no question, this one leaves no record; by default it answers with no
    // password.
    std::optional<std::string> ask_password(const std::string&) override { return password_answer; }

    // Runs posted callbacks (and those they post) until none is left.
    void drain() {
        for (;;) {
            std::function<void()> fn;
            {
                // The lock covers only taking the callback out. It must be free when fn() runs,
                // since callbacks may post, log or show boxes, which take the same mutex. A
                // callback that always posts another keeps drain() from returning.
                std::lock_guard<std::mutex> lock(mu_);
                if (queue_.empty()) return;
                fn = std::move(queue_.front());
                queue_.pop_front();
            }
            fn();
        }
    }

    // Writers hold the mutex but tests read these lists directly, so read them once no other
    // thread is adding.
    std::vector<ShownBox> boxes;
    std::vector<std::string> lines;
    bool yes_no_answer = false;
    std::optional<std::string> password_answer;

private:
    void add(ShownBox b) {
        std::lock_guard<std::mutex> lock(mu_);
        boxes.push_back(std::move(b));
    }
    std::mutex mu_;
    std::deque<std::function<void()>> queue_;
};

}  // namespace zorv::test
