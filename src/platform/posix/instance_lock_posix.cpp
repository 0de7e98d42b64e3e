#include "platform/instance_lock_qt.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <QDir>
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

QString instance_session() { return QString::number(getuid()); }

QString instance_folder_text(const QString& dir) { return dir; }

bool is_private_folder(const QString& path) {
    struct stat st {};
    const QByteArray p = QFile::encodeName(path);
    if (p.isEmpty() || ::lstat(p.constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

QString instance_runtime_dir() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && is_private_folder(runtime)) return runtime;
    // A folder of our own in the shared temporary folder: made 0700 if it is
    // missing, and used only when it is ours and open to nobody else (another
    // user may have made it first).
    const QString own = QDir(QDir::tempPath()).filePath(QStringLiteral("zorv-launcher-%1").arg(::getuid()));
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    if (is_private_folder(own)) return own;
    // Taken by another user: a folder in this user's own cache folder
    // ($XDG_CACHE_HOME, else ~/.cache), which nobody else can create.
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache)) {
        const QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty() || !QDir::isAbsolutePath(home)) return {};
        cache = QDir(home).filePath(QStringLiteral(".cache"));
    }
    QDir().mkpath(cache);
    const QString in_cache = QDir(cache).filePath(QStringLiteral("zorv-launcher"));
    ::mkdir(QFile::encodeName(in_cache).constData(), 0700);
    return is_private_folder(in_cache) ? QDir::cleanPath(in_cache) : QString();
}

}  // namespace zorv
