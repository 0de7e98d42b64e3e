#include "platform/instance_lock_qt.h"

#include <mutex>
#include <set>

#include <QCoreApplication>
#include <QDir>
#include <QLockFile>

#include <windows.h>

namespace zorv {

namespace {

// The instance locks held by this process.
std::mutex& held_mutex() {
    static std::mutex m;
    return m;
}
std::set<QString>& held_locks() {
    static std::set<QString> held;
    return held;
}

}  // namespace

struct InstanceLock::Impl {
    explicit Impl(const QString& path) : file(path) {
        // Only a dead owner makes the lock stale (QLockFile checks the
        // process); a running launcher holds it however long it runs.
        file.setStaleLockTime(0);
    }
    QLockFile file;
};

InstanceLock::InstanceLock(QString path) : path_(std::move(path)), impl_(std::make_unique<Impl>(path_)) {}

InstanceLock::~InstanceLock() {
    if (!impl_->file.isLocked()) return;
    impl_->file.unlock();
    std::lock_guard<std::mutex> g(held_mutex());
    held_locks().erase(path_);
}

InstanceLock::Try InstanceLock::try_lock() {
    if (impl_->file.isLocked()) return Try::Taken;
    if (!impl_->file.tryLock(0))
        return impl_->file.error() == QLockFile::LockFailedError ? Try::HeldElsewhere : Try::Failed;
    std::lock_guard<std::mutex> g(held_mutex());
    held_locks().insert(path_);
    return Try::Taken;
}

bool InstanceLock::names_this_process() const {
    {
        std::lock_guard<std::mutex> g(held_mutex());
        if (held_locks().count(path_)) return false;  // an instance of this process holds it
    }
    qint64 pid = 0;
    QString host;
    return impl_->file.getLockInfo(&pid, &host, nullptr) && pid == QCoreApplication::applicationPid() &&
           (host.isEmpty() || host == qEnvironmentVariable("COMPUTERNAME"));
}

std::uint32_t InstanceLock::owner_pid() const {
    qint64 pid = 0;
    if (!impl_->file.getLockInfo(&pid, nullptr, nullptr) || pid <= 0 || pid > 0xFFFFFFFF) return 0;
    return static_cast<std::uint32_t>(pid);
}

bool InstanceLock::take_over() {
    // One taker at a time; it keeps this until it holds the lock itself, so
    // a second taker finds the new lock held and leaves it.
    QLockFile taking(path_ + QStringLiteral(".take"));
    if (!taking.tryLock(1000)) return false;
    return impl_->file.removeStaleLockFile() && try_lock() == Try::Taken;
}

QString instance_session() {
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    return QString::fromWCharArray(_wgetenv(L"USERNAME") ? _wgetenv(L"USERNAME") : L"") + QLatin1Char('/') +
           QString::number(session);
}

// The file system ignores letter case.
QString instance_folder_text(const QString& dir) { return dir.toLower(); }

bool is_private_folder(const QString& path) {
    (void)path;
    return false;
}

// %TEMP% is the user's own folder; the pipe is restricted to the user.
QString instance_runtime_dir() { return QDir::tempPath(); }

}  // namespace zorv
