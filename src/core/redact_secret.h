#pragma once
#include <string>

namespace zorv {

// Every occurrence of secret in text replaced by "********", so that no
// message or log line ever shows a password that a tool echoed back.
std::string redact_secret(std::string text, const std::string& secret);

}  // namespace zorv
