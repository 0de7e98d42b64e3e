// The instance lock of the single-instance claim and the system's part of
// the instance's name and place: which user and session it belongs to, and
// the folder its lock and socket live in.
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

// The user and logon session an instance key is scoped to: the user's id off
// Windows; the user name and the session id on Windows.
QString instance_session();

// An absolute, cleaned folder path as the instance key reads it: letter case
// folded where the file system ignores it (Windows).
QString instance_folder_text(const QString& dir);

// True for a real folder (not a link) owned by this user and open to nobody
// else (mode 0700 or stricter). Always false on Windows.
bool is_private_folder(const QString& path);

// Where the lock and the socket live: off Windows $XDG_RUNTIME_DIR when it is
// a private folder, else "zorv-launcher-<uid>" in the temporary folder (made
// 0700; used only when it is private), else "zorv-launcher" in the user's
// cache folder ($XDG_CACHE_HOME or ~/.cache, made 0700, used only when
// private); empty when none is. On Windows the user's temporary folder.
QString instance_runtime_dir();

}  // namespace zorv
