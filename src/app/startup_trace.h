// Start-up figures for measuring (scripts/measure_startup.sh): with
// ZORV_TRACE_STARTUP set, one line on standard error per moment.
#pragma once

namespace zorv {

// "startup: <what> at <ms since the process began> ms, wall <ms since the
// epoch>, cpu <ms>, rss <kB>, peak <kB>"; nothing unless ZORV_TRACE_STARTUP
// is set. Figures the platform does not give are 0.
void trace_startup(const char* what);

}  // namespace zorv
