// Checks of post_json's WinHTTP backend against HTTP servers of the checks'
// own on 127.0.0.1.
#pragma once

#include <string>

namespace zorv::wine_checks {

using CheckFn = void (*)(bool ok, const std::string& what, const std::string& detail);

// Runs every HTTP check, reporting each through check (on this thread).
void check_http_post(CheckFn check);

}  // namespace zorv::wine_checks
