#pragma once

#include <cstdint>
#include <memory>

#include <QString>

namespace zorv {

// The running launcher's lock on its instance key, released by the system
// when the process dies.
//
// Off Windows it is an advisory lock (flock) on the lock file: its holder
// writes its process id into it (nothing is synced to disk), and it cannot
// outlive its holder, so a file left by a killed launcher is simply taken. On Windows it is a
// QLockFile, whose file names its owner's process; a lock naming this very
// process (process ids restart, e.g. under Wine) or whose owner has gone can
// be taken over.
class InstanceLock {
public:
    enum class Try { Taken, HeldElsewhere, Failed };

    explicit InstanceLock(QString path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    Try try_lock();
    // A lock file that names this process while no instance of it holds it.
    bool names_this_process() const;
    // Takes over a lock whose holder has gone; false while a live one holds it.
    bool take_over();
    // The process that holds the lock, as its lock file names it; 0 when the
    // file names none (not held, or by a launcher too old to write it).
    std::uint32_t owner_pid() const;

private:
    QString path_;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zorv
