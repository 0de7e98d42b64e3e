// The local socket on Windows: a named pipe through Qt's QLocalServer and
// QLocalSocket, open to the current user only.
#include "platform/local_socket_qt.h"
#include "platform/deadline.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <windows.h>

namespace zorv {

namespace {

constexpr int kReadChunk = 64 * 1024;

}  // namespace

LocalPeer::LocalPeer(QLocalSocket* socket, QObject* parent) : QObject(parent), socket_(socket) {
    // Taking over the socket as a child frees it together with the peer and, since it was a child
    // of the server, keeps it alive when close() deletes the server.
    socket_->setParent(this);
    // Caps what Qt buffers for a peer nobody reads from at 64 KiB.
    socket_->setReadBufferSize(kReadChunk);
    connect(socket_, &QLocalSocket::readyRead, this, &LocalPeer::ready_read);
    connect(socket_, &QLocalSocket::disconnected, this, [this] {
        emit disconnected();
        // Deferred to the event loop, so slots of disconnected() can still use the peer.
        deleteLater();
    });
}

LocalPeer::~LocalPeer() = default;

QByteArray LocalPeer::read_all() { return socket_->readAll(); }

void LocalPeer::send(const QByteArray& data) {
    socket_->write(data);
    socket_->flush();
}

void LocalPeer::abort() { socket_->abort(); }

LocalListener::LocalListener(QObject* parent) : QObject(parent) {}

LocalListener::~LocalListener() { close(); }

bool LocalListener::listen(const QString& name) {
    close();
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(name);
    if (!server_->listen(name)) return false;
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = server_->nextPendingConnection()) {
            auto* peer = new LocalPeer(s, this);
            emit new_peer(peer);
            // Bytes that came in before the peer was wired up raise no further readyRead. The
            // signal is repeated here, after new_peer, when its receivers have had the chance to
            // connect.
            if (s->bytesAvailable() > 0) emit peer->ready_read();
        }
    });
    return true;
}

void LocalListener::close() {
    if (!server_) return;
    server_->close();
    delete server_;
    server_ = nullptr;
}

bool LocalListener::listening() const { return server_ && server_->isListening(); }

std::optional<QByteArray> local_exchange(const QString& name, const QByteArray& message, int answer_size,
                                         int timeout_ms) {
    // One deadline covers all the waits: with 1000 ms, a connection that takes 300 leaves about
    // 700 for sending and the answer.
    const auto deadline = deadline_in(timeout_ms);
    QLocalSocket s;
    s.connectToServer(name);
    if (!s.waitForConnected(ms_left(deadline))) return std::nullopt;
    // Lets the running instance take the foreground when it raises its window.
    AllowSetForegroundWindow(ASFW_ANY);
    s.write(message);
    // The wait also returns false when nothing was left to write, hence the look at
    // bytesToWrite().
    if (!s.waitForBytesWritten(ms_left(deadline)) && s.bytesToWrite() > 0) return std::nullopt;
    QByteArray answer;
    while (answer.size() < answer_size) {
        // Bytes already buffered are taken first; waiting for new ones could time out with the
        // answer at hand. The result may exceed answer_size, as readAll() takes whatever is there.
        if (s.bytesAvailable() == 0 && !s.waitForReadyRead(ms_left(deadline))) return std::nullopt;
        answer += s.readAll();
    }
    s.disconnectFromServer();
    return answer;
}

QString local_server_name(const QString& runtime_dir, const QString& key) {
    (void)runtime_dir;  // a pipe's name has no folder
    return QStringLiteral("zorv-launcher-%1").arg(key);
}

}  // namespace zorv
