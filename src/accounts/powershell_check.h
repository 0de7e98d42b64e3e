// Whether PowerShell can serve the account commands: asked once at start,
// beside the first listing. A PowerShell that prints nothing (Wine's
// stand-in, one blocked by policy) or runs in Constrained Language Mode
// (where New-Object and [ADSI] fail) cannot list, create, remove or rename
// Windows users: the log says so once, and Create, Remove and Rename say the
// same instead of trying.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "platform/command_runner.h"

namespace zorv {

// A command whose success the program reports must prove it with its output;
// one that printed nothing where it must print fails with this text.
inline constexpr const char* kPowerShellNoAnswer = "PowerShell gave no answer";

enum class PowerShellState { Unchecked, Ready, NoAnswer, Constrained };

struct PowerShellReport {
    PowerShellState state = PowerShellState::Unchecked;
    std::string version;        // "5.1.19041.4894"
    std::string language_mode;  // "FullLanguage", "ConstrainedLanguage", ...
    std::string detail;         // why there was no answer
};

// Prints "<version>|<language mode>" and nothing else; it runs in every
// language mode.
std::string powershell_self_check_script();
Command powershell_self_check_command();
PowerShellReport read_self_check(const CommandResult& r);
PowerShellReport check_powershell(CommandRunner& runner);

// What the account commands say when PowerShell cannot serve them; nothing
// while it can (or before the check has answered).
std::optional<std::string> powershell_refusal(const PowerShellReport& report);
// The log line of the check: "[ERROR] ..." with the refusal, or nothing.
std::optional<std::string> self_check_log_line(const PowerShellReport& report);

// The check's answer, shared by the start-up worker that asks and the UI
// thread that refuses.
class PowerShellGate {
public:
    void set(PowerShellReport report) {
        std::lock_guard<std::mutex> l(mu_);
        report_ = std::move(report);
    }
    std::optional<std::string> refusal() const {
        std::lock_guard<std::mutex> l(mu_);
        return powershell_refusal(report_);
    }

private:
    mutable std::mutex mu_;
    PowerShellReport report_;
};

}  // namespace zorv
