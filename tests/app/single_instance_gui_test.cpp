#include "app/single_instance_qt.h"

#include <QApplication>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>
#include <QWidget>

#include <future>

#include <gtest/gtest.h>

namespace zorv {
namespace {

QString fresh_key() { return QUuid::createUuid().toString(QUuid::Id128).left(24); }

// Runs the event loop until the future is ready (the other side blocks on it).
template <class T>
T wait_for(std::future<T>& f) {
    for (int i = 0; i < 1000 && f.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready; ++i)
        QTest::qWait(10);
    return f.get();
}

TEST(ForwardedArgs, RoundTrip) {
    const QStringList cases[] = {
        {},
        {""},
        {"--launch", "Tom&Jerry"},
        {"--launch", QString::fromUtf8("عربي"), "a b", "x\ny", "\"quoted\""},
    };
    for (const QStringList& args : cases) {
        QByteArray wire = encode_forwarded_args(args);
        QStringList got;
        bool bad = true;
        ASSERT_TRUE(decode_forwarded_args(wire, got, bad)) << args.join("|").toStdString();
        EXPECT_FALSE(bad);
        EXPECT_EQ(got, args);
        EXPECT_TRUE(wire.isEmpty()) << "the message is consumed";
    }
}

TEST(ForwardedArgs, PartialAndForeignInput) {
    const QByteArray whole = encode_forwarded_args({"--launch", "bob"});
    for (int cut = 0; cut < whole.size(); ++cut) {
        QByteArray part = whole.left(cut);
        QStringList got;
        bool bad = true;
        EXPECT_FALSE(decode_forwarded_args(part, got, bad)) << cut;
        EXPECT_FALSE(bad) << "a message cut at " << cut << " just needs more bytes";
    }
    const QByteArray foreign[] = {
        "GET / HTTP/1.1\r\n",
        "zorv-args -1\n",
        "zorv-args 99999999\n",
        "zorv-args 3\nabc",  // arguments end with a NUL byte
        QByteArray(100, 'z'),
        "zorv-args " + QByteArray::number(kMaxForwardedBytes + 1) + "\n",
    };
    for (QByteArray f : foreign) {
        QStringList got;
        bool bad = false;
        EXPECT_FALSE(decode_forwarded_args(f, got, bad)) << f.left(20).toStdString();
        EXPECT_TRUE(bad) << f.left(20).toStdString();
    }
}

TEST(InstanceKey, DependsOnTheApplicationDataFolder) {
    EXPECT_EQ(instance_key("/tmp/a/ZorvLauncher"), instance_key("/tmp/a/./ZorvLauncher"));
    EXPECT_NE(instance_key("/tmp/a/ZorvLauncher"), instance_key("/tmp/b/ZorvLauncher"));
    EXPECT_EQ(instance_key("x").size(), 24);
}

TEST(SingleInstance, ASecondStartHandsItsArgumentsOverAndRaisesTheWindow) {
    const QString key = fresh_key();
    SingleInstance first(key);
    ASSERT_EQ(first.claim({}), SingleInstance::Claim::First);
    EXPECT_TRUE(first.listening());
    QWidget window;
    window.showMinimized();
    first.set_window(&window);
    QSignalSpy received(&first, &SingleInstance::arguments_received);

    // The second start blocks while it waits for the answer: on a thread of its own.
    auto second = std::async(std::launch::async, [key] {
        SingleInstance again(key);
        return again.claim({"--launch", "Tom&Jerry"}, 5000);
    });
    EXPECT_EQ(wait_for(second), SingleInstance::Claim::Forwarded);
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).toStringList(), (QStringList{"--launch", "Tom&Jerry"}));
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
}

TEST(SingleInstance, SeparateKeysDoNotMeet) {
    SingleInstance a(fresh_key());
    SingleInstance b(fresh_key());
    EXPECT_EQ(a.claim({}), SingleInstance::Claim::First);
    EXPECT_EQ(b.claim({}), SingleInstance::Claim::First);
}

TEST(SingleInstance, TheLockIsFreeAgainWhenTheFirstHasGone) {
    const QString key = fresh_key();
    {
        SingleInstance first(key);
        ASSERT_EQ(first.claim({}), SingleInstance::Claim::First);
    }
    SingleInstance next(key);
    EXPECT_EQ(next.claim({}, 500), SingleInstance::Claim::First);
}

TEST(SingleInstance, ALockHolderThatDoesNotAnswerEndsTheWaitAfterTheTimeOut) {
    const QString key = fresh_key();
    SingleInstance first(key);
    ASSERT_EQ(first.claim({}), SingleInstance::Claim::First);
    // The event loop does not run while the second waits: nobody answers.
    SingleInstance second(key);
    EXPECT_EQ(second.claim({"x"}, 300), SingleInstance::Claim::NoAnswer);
}

TEST(SingleInstance, ForeignWritersAreDroppedWithoutEffect) {
    const QString key = fresh_key();
    SingleInstance first(key);
    ASSERT_EQ(first.claim({}), SingleInstance::Claim::First);
    QSignalSpy received(&first, &SingleInstance::arguments_received);
    QLocalSocket s;
    s.connectToServer(first.server_name());
    ASSERT_TRUE(s.waitForConnected(2000));
    s.write(QByteArray(200, 'x'));
    s.flush();
    for (int i = 0; i < 100 && s.state() == QLocalSocket::ConnectedState; ++i) QTest::qWait(10);
    EXPECT_NE(s.state(), QLocalSocket::ConnectedState) << "the connection is dropped";
    EXPECT_EQ(received.count(), 0);
}

}  // namespace
}  // namespace zorv
