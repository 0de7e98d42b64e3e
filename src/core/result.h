// The one way to fail in normal use: a Result<T> holds a value or an error
// with its message. Running a command, reading or parsing a file, a network
// post: each returns a Result. Exceptions are kept for programming errors
// (a broken invariant), never for a tool that fails or a damaged file.
#pragma once

#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace zorv {

// Why something failed, in words the log box or a message box can show.
struct Error {
    std::string message;
};

// fail("Could not read x") converts to any Result<T>.
inline Error fail(std::string message) { return Error{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::move(value)) {}  // NOLINT: a value is a success
    Result(Error e) : v_(std::move(e)) {}      // NOLINT: an error is a failure

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& {
        assert(ok());
        return std::get<0>(v_);
    }
    T& value() & {
        assert(ok());
        return std::get<0>(v_);
    }
    // By value, so that a range-for over a temporary's value() keeps it.
    T value() && {
        assert(ok());
        return std::get<0>(std::move(v_));
    }
    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }

    // The value, or fallback when this is an error.
    T value_or(T fallback) const& { return ok() ? std::get<0>(v_) : std::move(fallback); }

    // The error's message; empty on success.
    const std::string& error() const {
        static const std::string none;
        return ok() ? none : std::get<1>(v_).message;
    }
    // The error itself, to pass a failure on as another Result<U>.
    Error error_value() const { return ok() ? Error{} : std::get<1>(v_); }

    // Equal: both values and equal, or both errors with the same message.
    friend bool operator==(const Result& a, const Result& b) {
        if (a.ok() != b.ok()) return false;
        return a.ok() ? a.value() == b.value() : a.error() == b.error();
    }
    friend bool operator==(const Result& a, const T& b) { return a.ok() && a.value() == b; }

private:
    std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error e) : failed_(true), error_(std::move(e.message)) {}  // NOLINT

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return error_; }
    Error error_value() const { return Error{error_}; }

private:
    bool failed_ = false;
    std::string error_;
};

using Status = Result<void>;

}  // namespace zorv
