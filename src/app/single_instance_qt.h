// One running launcher per user session and application-data folder. A second
// start hands its command-line arguments to the running one, which brings its
// window to the front, and then exits: two launchers would both list the
// accounts, both run an expansion engine and later both guard the clients.
//
// The running instance holds a lock file (InstanceLock, released by the
// system when the process dies) and listens on a local socket (a named pipe on
// Windows, open to the current user only). Both names come from
// instance_key(), so separate users, sessions and application-data folders
// (and so separate sandboxes) never meet. Off Windows both live in a folder
// only this user can create things in (instance_runtime_dir), so another
// local user cannot plant a lock and a socket that would take the arguments.
// A lock left behind that names this process, or whose owner does not
// answer, is taken over.
//
// Receiving a later start's arguments: connect to
// SingleInstance::arguments_received, e.g.
//
//     QObject::connect(&instance, &SingleInstance::arguments_received,
//                      [](const QStringList& args) { /* e.g. --launch NAME */ });
//
// It is emitted on the UI thread, once per later start, after the window has
// been raised, with that start's arguments (the program name left out).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "platform/instance_lock_qt.h"

namespace zorv {

class LocalListener;
class LocalPeer;

// A short hexadecimal digest of the user, the user's session (Windows) and the
// absolute application-data folder.
QString instance_key(const std::string& appdata_dir);

// The wire form of a start's arguments, and its reader. The reader takes at
// most kMaxForwardedBytes of payload and answers nothing for anything else
// (another program may write to the socket).
inline constexpr int kMaxForwardedBytes = 64 * 1024;
QByteArray encode_forwarded_args(const QStringList& args);
// Consumes a complete message from the front of buf into args and returns
// true; returns false while more bytes are needed. Sets bad on a message that
// is not ours or too long (the connection is then dropped).
bool decode_forwarded_args(QByteArray& buf, QStringList& args, bool& bad);

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        First,      // this process is the running instance and listens for later starts
        Forwarded,  // another instance runs and has taken the arguments: exit
        NoAnswer,   // a live instance holds the lock but did not answer in time: exit
        Unguarded,  // no lock could be made at all (no private folder for it): run anyway
    };

    // runtime_dir: where the lock and the socket live; empty: nowhere, and
    // claim() answers Unguarded.
    explicit SingleInstance(const QString& key, QObject* parent = nullptr,
                            const QString& runtime_dir = instance_runtime_dir());
    ~SingleInstance() override;

    // Tries to become the running instance; otherwise hands args to the one
    // that runs, waiting at most timeout_ms for it (it may be starting up).
    // Blocks; call it before the window is built. Safe on any thread.
    Claim claim(const QStringList& args, int timeout_ms = 10000);

    // The window that a later start brings to the front.
    void set_window(QWidget* w) { window_ = w; }

    // What a later start calls with the running instance's process id before
    // it hands its arguments over; allow_foreground by default.
    void set_allow_foreground(std::function<void(std::uint32_t pid)> allow) { allow_foreground_ = std::move(allow); }

    QString lock_path() const;
    QString server_name() const;
    bool listening() const;

signals:
    void arguments_received(const QStringList& args);

private:
    Claim become_first();
    bool listen();
    bool forward(const QStringList& args, int timeout_ms);
    void on_new_connection(LocalPeer* s);
    void on_ready_read(LocalPeer* s);
    void raise_window();

    QString key_;
    QString dir_;
    std::unique_ptr<InstanceLock> lock_;
    LocalListener* server_ = nullptr;
    QPointer<QWidget> window_;
    std::function<void(std::uint32_t)> allow_foreground_;
};

}  // namespace zorv
