// A CommandRunner that records every command and answers from a script.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "platform/command_runner.h"

namespace zorv::test {

class FakeRunner : public CommandRunner {
public:
    using Responder = std::function<CommandResult(const Command&)>;
    // Without a responder, run() answers every command with fail(1).
    explicit FakeRunner(Responder r = {}) : respond_(std::move(r)) {}

    static CommandResult ok(std::string out) {
        CommandResult r;
        r.started = true;
        r.exit_code = 0;
        r.out = std::move(out);
        return r;
    }
    // A failure still counts as started: the command ran and returned a code, unlike one that
    // could not be launched.
    static CommandResult fail(int code, std::string err = {}) {
        CommandResult r;
        r.started = true;
        r.exit_code = code;
        r.err = std::move(err);
        return r;
    }

    // Answers as the system runner does: calls from several threads at once
    // are answered at once (the responder must allow it).
    CommandResult run(const Command& cmd) override {
        {
            std::lock_guard<std::mutex> lock(mu_);
            commands.push_back(cmd);
        }
        return respond_ ? respond_(cmd) : fail(1);
    }
    bool start_detached(const Command& cmd, std::string*) override {
        std::lock_guard<std::mutex> lock(mu_);
        detached.push_back(cmd);
        return true;
    }

    // How many commands were run so far; safe while other threads run more.
    size_t command_count() const {
        std::lock_guard<std::mutex> lock(mu_);
        return commands.size();
    }

    std::vector<Command> commands;
    std::vector<Command> detached;

private:
    Responder respond_;
    mutable std::mutex mu_;
};

// The script of a PowerShell command (the argument after -Command).
inline std::string script_of(const Command& c) {
    // Writing i + 1 < size avoids underflow on an empty list and ignores a "-Command" without an
    // argument after it.
    for (size_t i = 0; i + 1 < c.args.size(); ++i)
        if (c.args[i] == "-Command") return c.args[i + 1];
    return {};
}

}  // namespace zorv::test
