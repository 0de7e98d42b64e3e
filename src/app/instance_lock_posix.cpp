#include "app/instance_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>

#include <QFile>

namespace zorv {

struct InstanceLock::Impl {
    int fd = -1;
};

InstanceLock::InstanceLock(QString path) : path_(std::move(path)), impl_(std::make_unique<Impl>()) {}

InstanceLock::~InstanceLock() {
    // The file stays: removing it would let a later start lock a new file
    // while another still waits on the old one.
    if (impl_->fd >= 0) ::close(impl_->fd);
}

InstanceLock::Try InstanceLock::try_lock() {
    if (impl_->fd >= 0) return Try::Taken;
    const QByteArray name = QFile::encodeName(path_);
    // No link followed: the folder is this user's own, and stays so.
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Try::Failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        return err == EWOULDBLOCK ? Try::HeldElsewhere : Try::Failed;
    }
    impl_->fd = fd;
    // Who holds it, for a later start (which lets it take the foreground).
    const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.constData(), static_cast<size_t>(pid.size()), 0) != pid.size())
        std::fprintf(stderr, "zorv_launcher: the instance lock %s does not name its holder\n", name.constData());
    return Try::Taken;
}

std::uint32_t InstanceLock::owner_pid() const {
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    bool ok = false;
    const qint64 pid = f.read(32).trimmed().toLongLong(&ok);
    return ok && pid > 0 && pid <= 0xFFFFFFFF ? static_cast<std::uint32_t>(pid) : 0;
}

// A lock held by this process is held by one of its own instances, which
// answers like any other running launcher.
bool InstanceLock::names_this_process() const { return false; }

// The system releases the lock of a holder that has gone.
bool InstanceLock::take_over() { return try_lock() == Try::Taken; }

}  // namespace zorv
