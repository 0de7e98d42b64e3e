// The local socket between a later start and the running launcher: the
// running one listens, a later start sends its message and waits for the
// answer. On Windows a named pipe (Qt's QLocalServer, open to the current
// user only); elsewhere a Unix stream socket of our own at a full path,
// readable and writable by its owner only, so that the program does not load
// a network library (and the ten it brings) at every start.
//
//     LocalListener listener;
//     QObject::connect(&listener, &LocalListener::new_peer, [](LocalPeer* p) {
//         QObject::connect(p, &LocalPeer::ready_read, [p] { p->send(answer_to(p->read_all())); });
//     });
//     listener.listen(name);
//     ...
//     std::optional<QByteArray> answer = local_exchange(name, message, 3, 1000);
#pragma once

#include <optional>

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;
class QSocketNotifier;

namespace zorv {

// One connection the listener accepted. It is a child of the listener and
// deletes itself once the other side has gone (disconnected, then later).
class LocalPeer : public QObject {
    Q_OBJECT
public:
    ~LocalPeer() override;
    // What has arrived since the last call (at most a read buffer's worth).
    QByteArray read_all();
    // Writes data and waits a moment for it to leave.
    void send(const QByteArray& data);
    // Drops the connection at once.
    void abort();

signals:
    void ready_read();
    void disconnected();

private:
    friend class LocalListener;
#ifdef _WIN32
    explicit LocalPeer(QLocalSocket* socket, QObject* parent);
    QLocalSocket* socket_;
#else
    LocalPeer(int fd, QObject* parent);
    void on_readable();
    void drop();
    int fd_;
    QSocketNotifier* notifier_;
    QByteArray pending_;
#endif
};

class LocalListener : public QObject {
    Q_OBJECT
public:
    explicit LocalListener(QObject* parent = nullptr);
    ~LocalListener() override;
    // Listens on name, open to this user only; a socket left there by an
    // earlier process is removed first (the caller holds the instance lock).
    bool listen(const QString& name);
    void close();
    bool listening() const;

signals:
    void new_peer(LocalPeer* peer);

private:
#ifdef _WIN32
    QLocalServer* server_ = nullptr;
#else
    void on_acceptable();
    int fd_ = -1;
    QString path_;
    QSocketNotifier* notifier_ = nullptr;
#endif
};

// The name an instance with this key listens on: a pipe name on Windows;
// elsewhere a full path in runtime_dir (empty when runtime_dir is), so the
// socket lives beside the lock, not in the shared /tmp.
QString local_server_name(const QString& runtime_dir, const QString& key);

// Connects to name, sends message and reads until answer_size bytes have
// come or the other side closes; empty when no connection was made, the
// message could not be sent or no full answer came within timeout_ms.
std::optional<QByteArray> local_exchange(const QString& name, const QByteArray& message, int answer_size,
                                         int timeout_ms);

}  // namespace zorv
