/*
 * Puts a failed command into words, testing the exit status last because it means nothing after a
 * failed start or a timeout.
 */
#include "platform/command_runner.h"

namespace zorv {

std::string CommandResult::failure_text() const {
    if (!started) return "could not be started: " + (start_error.empty() ? std::string("unknown error") : start_error);
    if (timed_out) return "timed out";
    return "exit status " + std::to_string(exit_code);
}

}  // namespace zorv
