#include "accounts/powershell_check.h"

#include "core/ps_command.h"
#include "platform/text.h"

namespace zorv {

std::string powershell_self_check_script() {
    // String expansion and automatic variables only: allowed in every mode.
    return "\"$($PSVersionTable.PSVersion)|$($ExecutionContext.SessionState.LanguageMode)\"";
}

Command powershell_self_check_command() {
    Command c = ps_hidden_bypass_command(powershell_self_check_script());
    c.timeout_s = 40;
    return c;
}

PowerShellReport read_self_check(const CommandResult& r) {
    PowerShellReport rep;
    const std::string out = trim(r.out);
    const size_t bar = out.find('|');
    if (!r.ok() || bar == std::string::npos || bar == 0 || out.find_first_of("\r\n") != std::string::npos) {
        rep.state = PowerShellState::NoAnswer;
        rep.detail = r.ok() ? (out.empty() ? "it printed nothing" : "its answer was not its version")
                            : r.failure_text();
        return rep;
    }
    rep.version = out.substr(0, bar);
    rep.language_mode = trim(out.substr(bar + 1));
    rep.state = rep.language_mode == "FullLanguage" ? PowerShellState::Ready : PowerShellState::Constrained;
    return rep;
}

PowerShellReport check_powershell(CommandRunner& runner) { return read_self_check(runner.run(powershell_self_check_command())); }

std::optional<std::string> powershell_refusal(const PowerShellReport& report) {
    const std::string cannot = ": accounts cannot be listed, created, removed or renamed.";
    switch (report.state) {
        case PowerShellState::NoAnswer:
            return "PowerShell did not answer (" + report.detail + ")" + cannot;
        case PowerShellState::Constrained:
            return "PowerShell " + report.version + " runs in Constrained Language Mode (" + report.language_mode +
                   ", set by this PC's policy)" + cannot;
        case PowerShellState::Unchecked:
        case PowerShellState::Ready: break;
    }
    return std::nullopt;
}

std::optional<std::string> self_check_log_line(const PowerShellReport& report) {
    if (std::optional<std::string> why = powershell_refusal(report)) return "[ERROR] " + *why + "\n";
    return std::nullopt;
}

}  // namespace zorv
