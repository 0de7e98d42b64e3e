// The local socket off Windows: a Unix stream socket at a full path, made
// with mode 0600 inside a folder that only this user can create things in.
#include "platform/local_socket_qt.h"
#include "platform/deadline.h"

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zorv {

namespace {

constexpr int kReadChunk = 64 * 1024;

// The address of path; false when it does not fit.
bool unix_address(const QString& path, sockaddr_un& addr) {
    const QByteArray p = QFile::encodeName(path);
    addr = {};
    addr.sun_family = AF_UNIX;
    if (p.isEmpty() || p.size() >= static_cast<qsizetype>(sizeof addr.sun_path)) return false;
    std::memcpy(addr.sun_path, p.constData(), p.size());
    return true;
}

// Waits for events on fd until the deadline; false on a time-out.
bool wait_for(int fd, short events, DeadlineClock::time_point deadline) {
    pollfd p{fd, events, 0};
    for (;;) {
        const int n = ::poll(&p, 1, ms_left(deadline));
        if (n > 0) return true;
        if (n == 0 || errno != EINTR) return false;
    }
}

// Writes all of data to a non-blocking fd before the deadline.
bool write_all(int fd, const QByteArray& data, DeadlineClock::time_point deadline) {
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.constData() + done, data.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            if (!wait_for(fd, POLLOUT, deadline)) return false;
        } else {
            return false;
        }
    }
    return true;
}

// A non-blocking stream socket connected to path before the deadline; -1 when
// nobody listens there.
int connect_to(const QString& path, DeadlineClock::time_point deadline) {
    sockaddr_un addr;
    if (!unix_address(path, addr)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return fd;
    // A full backlog: the listener is busy; the connection comes when it accepts.
    int err = 0;
    socklen_t len = sizeof err;
    if ((errno == EAGAIN || errno == EINPROGRESS) && wait_for(fd, POLLOUT, deadline) &&
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
        return fd;
    ::close(fd);
    return -1;
}

}  // namespace

LocalPeer::LocalPeer(int fd, QObject* parent)
    : QObject(parent), fd_(fd), notifier_(new QSocketNotifier(fd, QSocketNotifier::Read, this)) {
    connect(notifier_, &QSocketNotifier::activated, this, &LocalPeer::on_readable);
}

LocalPeer::~LocalPeer() {
    if (fd_ >= 0) ::close(fd_);
}

void LocalPeer::on_readable() {
    char buf[4096];
    for (;;) {
        if (pending_.size() >= kReadChunk) {
            notifier_->setEnabled(false);  // taken up again by read_all
            break;
        }
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n > 0) {
            pending_.append(buf, n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        // The other side has gone (0), or the connection broke.
        if (!pending_.isEmpty()) emit ready_read();
        drop();
        return;
    }
    if (!pending_.isEmpty()) emit ready_read();
}

QByteArray LocalPeer::read_all() {
    QByteArray out;
    out.swap(pending_);
    if (fd_ >= 0) notifier_->setEnabled(true);
    return out;
}

void LocalPeer::send(const QByteArray& data) {
    if (fd_ >= 0) write_all(fd_, data, deadline_in(1000));
}

void LocalPeer::abort() {
    pending_.clear();
    drop();
}

void LocalPeer::drop() {
    if (fd_ < 0) return;
    notifier_->setEnabled(false);
    ::close(fd_);
    fd_ = -1;
    emit disconnected();
    deleteLater();
}

LocalListener::LocalListener(QObject* parent) : QObject(parent) {}

LocalListener::~LocalListener() { close(); }

bool LocalListener::listen(const QString& name) {
    close();
    sockaddr_un addr;
    if (!unix_address(name, addr)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    ::unlink(addr.sun_path);
    // Made open to nobody but its owner: connecting needs write permission.
    const mode_t old_mask = ::umask(0177);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::umask(old_mask);
    if (!bound || ::chmod(addr.sun_path, 0600) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    path_ = name;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &LocalListener::on_acceptable);
    return true;
}

void LocalListener::on_acceptable() {
    for (;;) {
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        emit new_peer(new LocalPeer(fd, this));
    }
}

void LocalListener::close() {
    if (fd_ < 0) return;
    delete notifier_;
    notifier_ = nullptr;
    ::close(fd_);
    fd_ = -1;
    ::unlink(QFile::encodeName(path_).constData());
}

bool LocalListener::listening() const { return fd_ >= 0; }

std::optional<QByteArray> local_exchange(const QString& name, const QByteArray& message, int answer_size,
                                         int timeout_ms) {
    const auto deadline = deadline_in(timeout_ms);
    const int fd = connect_to(name, deadline);
    if (fd < 0) return std::nullopt;
    QByteArray answer;
    bool ok = write_all(fd, message, deadline);
    while (ok && answer.size() < answer_size) {
        char buf[256];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n > 0) answer.append(buf, n);
        else if (n < 0 && errno == EINTR) continue;
        else if (n < 0 && errno == EAGAIN) ok = wait_for(fd, POLLIN, deadline);
        else ok = false;  // closed before the whole answer
    }
    ::close(fd);
    if (!ok) return std::nullopt;
    return answer;
}

QString local_server_name(const QString& runtime_dir, const QString& key) {
    if (runtime_dir.isEmpty()) return QString();
    return QDir(runtime_dir).filePath(QStringLiteral("zorv-launcher-%1.sock").arg(key));
}

}  // namespace zorv
