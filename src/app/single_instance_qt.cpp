#include "app/single_instance_qt.h"

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <thread>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

#include "platform/instance_lock_qt.h"
#include "platform/local_socket_qt.h"
#include "platform/deadline.h"
#include "platform/window_focus.h"
#include "ui/modal_support_qt.h"

namespace zorv {

namespace {

// "zorv-args <payload length>\n" then each argument in UTF-8 followed by a
// NUL byte; the running instance answers "ok\n".
constexpr char kMagic[] = "zorv-args ";
constexpr int kMaxHeader = 32;
constexpr char kAnswer[] = "ok\n";
constexpr int kClientMs = 5000;  // a connection that sends nothing usable is dropped after this

}  // namespace

QString instance_key(const std::string& appdata_dir) {
    const QString dir = QDir::cleanPath(QFileInfo(QString::fromStdString(appdata_dir)).absoluteFilePath());
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(instance_session().toUtf8());
    h.addData(QByteArrayLiteral("\n"));
    h.addData(instance_folder_text(dir).toUtf8());
    return QString::fromLatin1(h.result().toHex().left(24));
}

QByteArray encode_forwarded_args(const QStringList& args) {
    QByteArray payload;
    for (const QString& a : args) {
        payload += a.toUtf8();
        payload += '\0';
    }
    return QByteArray(kMagic) + QByteArray::number(payload.size()) + '\n' + payload;
}

bool decode_forwarded_args(QByteArray& buf, QStringList& args, bool& bad) {
    bad = false;
    const int nl = buf.indexOf('\n');
    if (nl < 0) {
        bad = buf.size() > kMaxHeader || !QByteArray(kMagic).startsWith(buf.left(int(sizeof kMagic) - 1));
        return false;
    }
    const QByteArray header = buf.left(nl);
    bool ok = false;
    const qsizetype len = header.startsWith(kMagic) ? header.mid(sizeof kMagic - 1).toLongLong(&ok) : -1;
    if (!ok || len < 0 || len > kMaxForwardedBytes || nl > kMaxHeader) {
        bad = true;
        return false;
    }
    if (buf.size() - nl - 1 < len) return false;
    const QByteArray payload = buf.mid(nl + 1, len);
    buf.remove(0, nl + 1 + len);
    if (!payload.isEmpty() && !payload.endsWith('\0')) {
        bad = true;
        return false;
    }
    args.clear();
    qsizetype start = 0;
    while (start < payload.size()) {
        const qsizetype end = payload.indexOf('\0', start);
        args << QString::fromUtf8(payload.mid(start, end - start));
        start = end + 1;
    }
    return true;
}

SingleInstance::SingleInstance(const QString& key, QObject* parent, const QString& runtime_dir)
    : QObject(parent), key_(key), dir_(runtime_dir), allow_foreground_([](std::uint32_t pid) { allow_foreground(pid); }) {}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
}

QString SingleInstance::lock_path() const {
    return dir_.isEmpty() ? QString() : QDir(dir_).filePath(QStringLiteral("zorv-launcher-%1.lock").arg(key_));
}

QString SingleInstance::server_name() const { return local_server_name(dir_, key_); }

bool SingleInstance::listening() const { return server_ && server_->listening(); }

SingleInstance::Claim SingleInstance::claim(const QStringList& args, int timeout_ms) {
    const auto deadline = deadline_in(timeout_ms);
    // No folder that only this user can create things in: no lock and no
    // socket another user could have planted (nor a later start's hand-over).
    if (lock_path().isEmpty()) return Claim::Unguarded;
    lock_ = std::make_unique<InstanceLock>(lock_path());
    for (;;) {
        const InstanceLock::Try got = lock_->try_lock();
        if (got == InstanceLock::Try::Taken) return become_first();
        if (got == InstanceLock::Try::Failed) {
            lock_.reset();
            return Claim::Unguarded;
        }
        // A lock naming this very process was left by an earlier one with the
        // same id (process ids restart, e.g. under Wine): nobody will answer.
        if (lock_->names_this_process() && lock_->take_over()) return become_first();
        // Another instance holds the lock; it listens soon after taking it.
        // This start holds the foreground right (the user just started it):
        // the running one may take the foreground when it raises its window.
        allow_foreground_(lock_->owner_pid());
        if (forward(args, std::min(ms_left(deadline), 1000))) return Claim::Forwarded;
        if (ms_left(deadline) == 0) {
            // No answer in all that time: a lock whose owner has gone (its id
            // now another process's) is taken over; the system keeps the lock
            // of a live owner, which then stays the running instance.
            if (lock_->take_over()) return become_first();
            lock_.reset();
            return Claim::NoAnswer;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

SingleInstance::Claim SingleInstance::become_first() {
    // Without the socket this instance still runs; a later start then finds
    // the lock held and reports that the running one does not answer.
    if (!listen())
        std::fprintf(stderr, "zorv_launcher: cannot listen for later starts on %s\n",
                     qPrintable(server_name()));
    return Claim::First;
}

bool SingleInstance::listen() {
    server_ = new LocalListener(this);
    // We hold the lock, so a socket left by a crashed instance is stale (the
    // listener removes it).
    if (!server_->listen(server_name())) return false;
    connect(server_, &LocalListener::new_peer, this, &SingleInstance::on_new_connection);
    return true;
}

bool SingleInstance::forward(const QStringList& args, int timeout_ms) {
    const std::optional<QByteArray> answer =
        local_exchange(server_name(), encode_forwarded_args(args), int(sizeof kAnswer - 1), timeout_ms);
    return answer && answer->startsWith(kAnswer);
}

void SingleInstance::on_new_connection(LocalPeer* s) {
    connect(s, &LocalPeer::ready_read, this, [this, s] { on_ready_read(s); });
    QTimer::singleShot(kClientMs, s, [s] { s->abort(); });
}

void SingleInstance::on_ready_read(LocalPeer* s) {
    QByteArray buf = s->property("zorv_buf").toByteArray() + s->read_all();
    QStringList args;
    bool bad = false;
    if (!decode_forwarded_args(buf, args, bad)) {
        if (bad) s->abort();
        else s->setProperty("zorv_buf", buf);
        return;
    }
    s->setProperty("zorv_buf", QByteArray());
    s->send(kAnswer);
    raise_window();
    emit arguments_received(args);
}

void SingleInstance::raise_window() {
    if (!window_) return;
    raise_with_modal_dialogs(window_);
}

}  // namespace zorv
