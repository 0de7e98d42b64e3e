// The Unix socket between a later start and the running launcher, with Qt's
// own local socket classes playing the other side where it helps.
#include "platform/local_socket_qt.h"

#ifndef _WIN32

#include <chrono>
#include <future>

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTest>

#include <sys/stat.h>
#include <sys/un.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace zorv {
namespace {

QString socket_in(const test::TempDir& dir, const char* name = "s.sock") {
    return QString::fromStdString((dir.path() / name).string());
}

// Runs the event loop until the future is ready (the other side blocks on it).
template <class T>
T wait_for(std::future<T>& f) {
    for (int i = 0; i < 1000 && f.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready; ++i)
        QTest::qWait(10);
    return f.get();
}

// Answers "ok\n" to every complete "hello" and records what it heard.
struct Answering {
    LocalListener listener;
    QByteArray heard;
    Answering() {
        QObject::connect(&listener, &LocalListener::new_peer, [this](LocalPeer* p) {
            QObject::connect(p, &LocalPeer::ready_read, [this, p] {
                heard += p->read_all();
                if (heard.endsWith("hello")) p->send("ok\n");
            });
        });
    }
};

TEST(LocalSocket, AnExchangeGetsTheAnswerAndTheSocketIsTheOwnersAlone) {
    test::TempDir dir;
    const QString path = socket_in(dir);
    Answering server;
    ASSERT_TRUE(server.listener.listen(path));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "nobody else may connect";
    auto answer = std::async(std::launch::async, [&] { return local_exchange(path, "hello", 3, 3000); });
    const std::optional<QByteArray> got = wait_for(answer);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, "ok\n");
    EXPECT_EQ(server.heard, "hello");
    // Qt's client (what another program may use) reaches it as well.
    QLocalSocket qt_client;
    qt_client.connectToServer(path);
    ASSERT_TRUE(qt_client.waitForConnected(2000));
    server.heard.clear();
    qt_client.write("hello");
    qt_client.flush();
    for (int i = 0; i < 200 && qt_client.bytesAvailable() < 3; ++i) QTest::qWait(10);
    EXPECT_EQ(qt_client.readAll(), "ok\n");
}

TEST(LocalSocket, ASocketLeftBehindIsReplacedAndClosingRemovesIt) {
    test::TempDir dir;
    const QString path = socket_in(dir);
    {
        QFile left(path);  // a plain file where the socket goes, as a crash may leave one
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    }
    Answering server;
    ASSERT_TRUE(server.listener.listen(path));
    EXPECT_TRUE(server.listener.listening());
    server.listener.close();
    EXPECT_FALSE(server.listener.listening());
    EXPECT_FALSE(QFile::exists(path));
}

TEST(LocalSocket, AnExchangeWithoutAFullAnswerGivesNothing) {
    test::TempDir dir;
    const QString path = socket_in(dir);
    EXPECT_FALSE(local_exchange(path, "hello", 3, 500).has_value()) << "nobody listens";
    // One listens but never answers (its event loop does not run): the wait
    // ends at the time-out.
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(path));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(local_exchange(path, "hello", 3, 300).has_value());
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(waited, std::chrono::seconds(3));
    silent.close();
    // One answers only in part, then closes.
    LocalListener partial;
    ASSERT_TRUE(partial.listen(path));
    QObject::connect(&partial, &LocalListener::new_peer, [](LocalPeer* p) {
        QObject::connect(p, &LocalPeer::ready_read, [p] {
            p->read_all();
            p->send("o");
            p->abort();
        });
    });
    auto answer = std::async(std::launch::async, [&] { return local_exchange(path, "hello", 3, 3000); });
    EXPECT_FALSE(wait_for(answer).has_value());
    // A name that does not fit a socket address.
    EXPECT_FALSE(partial.listen(QString(sizeof(sockaddr_un::sun_path) + 5, QLatin1Char('x'))));
}

TEST(LocalSocket, APeerThatHangsUpIsReportedAndGoesAway) {
    test::TempDir dir;
    const QString path = socket_in(dir);
    LocalListener listener;
    ASSERT_TRUE(listener.listen(path));
    QPointer<LocalPeer> peer;
    bool gone = false;
    QObject::connect(&listener, &LocalListener::new_peer, [&](LocalPeer* p) {
        peer = p;
        QObject::connect(p, &LocalPeer::disconnected, [&] { gone = true; });
    });
    {
        QLocalSocket client;
        client.connectToServer(path);
        ASSERT_TRUE(client.waitForConnected(2000));
        for (int i = 0; i < 200 && !peer; ++i) QTest::qWait(10);
        ASSERT_TRUE(peer);
    }
    for (int i = 0; i < 200 && peer; ++i) QTest::qWait(10);
    EXPECT_TRUE(gone);
    EXPECT_FALSE(peer) << "deleted once the other side has gone";
}

}  // namespace
}  // namespace zorv

#endif
