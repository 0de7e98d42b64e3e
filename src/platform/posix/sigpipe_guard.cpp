/*
 * Blocks SIGPIPE in the constructing thread and, on destruction, takes a newly raised one off the
 * pending set before restoring the mask, so both must run on the same thread.
 */
#include "platform/posix/sigpipe_guard.h"

#include <errno.h>
#include <pthread.h>
#include <time.h>

namespace zorv::posix {

namespace {

sigset_t sigpipe_set() {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGPIPE);
    return s;
}

bool sigpipe_pending() {
    sigset_t p;
    sigemptyset(&p);
    return sigpending(&p) == 0 && sigismember(&p, SIGPIPE) == 1;
}

}  // namespace

SigpipeGuard::SigpipeGuard() {
    sigset_t s = sigpipe_set();
    pthread_sigmask(SIG_BLOCK, &s, &old_mask_);
    was_pending_ = sigpipe_pending();
}

SigpipeGuard::~SigpipeGuard() {
    // A SIGPIPE that was already pending before the guard is not consumed; it stays for its owner.
    if (!was_pending_ && sigpipe_pending()) {
        sigset_t s = sigpipe_set();
        timespec zero{0, 0};
        while (sigtimedwait(&s, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
}

}  // namespace zorv::posix
