// A full disk, as far as this process's writes go: its file size limit.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <csignal>

namespace zorv::test {

// Lowers the process's file size limit to bytes, so that a write past it
// fails with "File too large" (SIGXFSZ is ignored meanwhile), until lift()
// or the end of the scope, which bring both back, also when a check in
// between ends the test early.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        had_limit_ = ::getrlimit(RLIMIT_FSIZE, &old_) == 0;
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old_;
        small.rlim_cur = bytes;
        ok_ = had_limit_ && ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() { lift(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Whether the limit is in place.
    bool ok() const { return ok_ && !lifted_; }
    void lift() {
        if (lifted_) return;
        lifted_ = true;
        if (had_limit_) ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit old_{};
    void (*old_handler_)(int) = SIG_DFL;
    bool had_limit_ = false;
    bool ok_ = false;
    bool lifted_ = false;
};

}  // namespace zorv::test
