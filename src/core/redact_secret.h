#pragma once
#include <string>

namespace zorv {

// The secret in text replaced by "********", so that no message or log line
// ever shows a password that a tool echoed back. A secret of up to three
// characters is masked only where it stands as a whole (not part of a longer
// word: a secret that begins (ends) with a letter, digit or underscore must
// not have one right before (after) it), so with the password "e" a tool's
// "'e' is too short" is masked and "Creating" stays readable. A longer secret
// is masked wherever it stands.
std::string redact_secret(std::string text, const std::string& secret);

}  // namespace zorv
