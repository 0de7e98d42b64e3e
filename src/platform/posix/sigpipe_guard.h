// Keeps SIGPIPE from killing the process while this thread writes to a pipe
// whose reader may have gone.
//
// Why this and not signal(SIGPIPE, SIG_IGN): an ignored disposition is
// process-wide, is changed under other threads' feet, and is inherited by
// every program anyone in the process starts (shell pipelines in those
// children then misbehave). Blocking the signal in the writing thread only is
// thread-safe and local: a write to a closed pipe then fails with EPIPE, and
// the SIGPIPE it raised for this thread is consumed before the old mask is put
// back, so it is never delivered.
#pragma once

#include <signal.h>

namespace zorv::posix {

class SigpipeGuard {
public:
    SigpipeGuard();
    ~SigpipeGuard();
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    sigset_t old_mask_;
    bool was_pending_ = false;
};

}  // namespace zorv::posix
