// The account name and password of the last accepted password dialog. Kept in
// memory only: never cleared, never written anywhere, read by the Jagex
// Launcher hand-over.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace zorv {

class LastCredentials {
public:
    struct Value {
        std::string user;
        std::string password;
    };
    void set(std::string user, std::string password) {
        std::lock_guard<std::mutex> lk(mu_);
        value_ = Value{std::move(user), std::move(password)};
    }
    // Absent until a dialog has accepted a password.
    std::optional<Value> get() const {
        std::lock_guard<std::mutex> lk(mu_);
        return value_;
    }

private:
    mutable std::mutex mu_;
    std::optional<Value> value_;
};

}  // namespace zorv
