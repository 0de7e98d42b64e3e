// Start-up milestones for the start-up measurement script: with
// ZORV_TRACE_STARTUP set, each goes to standard error with the time since the
// process started and the resident memory.
#pragma once

namespace zorv {

void trace_startup(const char* what);

}  // namespace zorv
