// The expansion engine's checks under Wine (engine_checks.cpp).
#pragma once

#include <functional>
#include <string>

namespace zorv::wine {

// Reports one check: passed, what was checked, what was found.
using CheckFn = std::function<void(bool, const std::string&, const std::string&)>;

void check_engine_in_notepad(const CheckFn& check);

}  // namespace zorv::wine
