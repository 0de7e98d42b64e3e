#include "app/single_instance_qt.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <QLocalServer>
#include <QLockFile>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <chrono>
#include <thread>
#include <atomic>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "ui/dialog_worker_qt.h"
#include "ui/modal_support_qt.h"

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

// The later start lets the running one take the foreground, named by its
// process id, before it hands over: the running one's window can then come
// to the front and take the keyboard at once.
TEST(SingleInstance, ASecondStartLetsTheRunningOneTakeTheForegroundBeforeHandingOver) {
    const QString key = fresh_key();
    SingleInstance first(key);
    ASSERT_EQ(first.claim({}), SingleInstance::Claim::First);
    QSignalSpy received(&first, &SingleInstance::arguments_received);
    std::vector<std::uint32_t> allowed;
    int received_when_allowed = -1;
    auto second = std::async(std::launch::async, [&] {
        SingleInstance again(key);
        again.set_allow_foreground([&](std::uint32_t pid) {
            allowed.push_back(pid);
            received_when_allowed = received.count();
        });
        return again.claim({"--launch", "x"}, 5000);
    });
    EXPECT_EQ(wait_for(second), SingleInstance::Claim::Forwarded);
    ASSERT_FALSE(allowed.empty());
    EXPECT_EQ(allowed.front(), static_cast<std::uint32_t>(QCoreApplication::applicationPid()));
    EXPECT_EQ(received_when_allowed, 0) << "allowed before the arguments arrived";
    EXPECT_EQ(received.count(), 1);
}

// With a dialog open, a second start brings the dialog to the front, not the
// window under it: the dialog keeps the keyboard and stays the one that
// answers.
TEST(SingleInstance, ASecondStartLeavesTheOpenDialogInFront) {
    const QString key = fresh_key();
    SingleInstance first(key);
    ASSERT_EQ(first.claim({}), SingleInstance::Claim::First);
    QWidget window;
    window.show();
    first.set_window(&window);
    auto* dialog = new QDialog(&window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    QApplication::processEvents();
    window.activateWindow();  // something else took the foreground meanwhile
    QApplication::processEvents();

    auto second = std::async(std::launch::async, [key] {
        SingleInstance again(key);
        return again.claim({}, 5000);
    });
    EXPECT_EQ(wait_for(second), SingleInstance::Claim::Forwarded);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), dialog);
    EXPECT_EQ(QApplication::activeWindow(), dialog);
    EXPECT_TRUE(dialog->isVisible());
    dialog->close();
}

// A forwarded launch waits while a dialog is open and runs once it closes.
TEST(WhenNoModalDialog, WaitsForTheOpenDialogToClose) {
    QWidget window;
    window.show();
    int runs = 0;
    when_no_modal_dialog(&window, [&] { ++runs; });
    QTest::qWait(20);
    EXPECT_EQ(runs, 1);  // nothing open: at once

    auto* outer = new QDialog(&window);
    outer->setWindowModality(Qt::ApplicationModal);
    outer->show();
    auto* inner = new QDialog(outer);  // a confirmation over a dialog
    inner->setWindowModality(Qt::ApplicationModal);
    inner->show();
    when_no_modal_dialog(&window, [&] { ++runs; });
    QTest::qWait(500);
    EXPECT_EQ(runs, 1);
    inner->close();
    QTest::qWait(500);
    EXPECT_EQ(runs, 1);  // the outer dialog still holds the grab
    outer->close();
    QTest::qWait(500);
    EXPECT_EQ(runs, 2);
    delete outer;
}

// A forwarded launch comes up over a dialog whose commands run, and waits
// while one waits for the user.
TEST(WhenNoDialogWaitsForInput, RunsOverADialogAtWorkButNotOverOneThatWaits) {
    QWidget window;
    window.show();
    auto* dialog = new QDialog(&window);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    std::atomic<int> runs{0};
    when_no_dialog_waits_for_input(&window, [&] { ++runs; });
    QTest::qWait(500);
    EXPECT_EQ(runs.load(), 0);  // the dialog waits for the user
    QTimer::singleShot(0, &window, [&] { when_no_dialog_waits_for_input(&window, [&] { ++runs; }); });
    // The job ends once both have run, while it still runs (or after 10 s).
    const bool both_during_the_job = run_dialog_job(dialog, [&] {
        for (int i = 0; i < 1000 && runs.load() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return runs.load() == 2;
    });
    EXPECT_TRUE(both_during_the_job);
    delete dialog;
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

// Writes a lock file as QLockFile writes it, naming pid and its program,
// but held by nobody: what a launcher leaves behind when it is killed.
void leave_lock_file(const QString& path, qint64 pid, const QString& program) {
    QLockFile real(path + ".probe");
    ASSERT_TRUE(real.tryLock(0));
    QFile probe(path + ".probe");
    ASSERT_TRUE(probe.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = probe.readAll().split('\n');
    probe.close();
    real.unlock();
    ASSERT_GE(lines.size(), 3);
    lines[0] = QByteArray::number(pid);
    lines[1] = program.toUtf8();
    QFile left(path);
    ASSERT_TRUE(left.open(QIODevice::WriteOnly | QIODevice::Truncate));
    left.write(lines.join('\n'));
}

TEST(SingleInstance, ALockLeftBehindIsTakenOver) {
    // The lock names this very process (process ids restart, e.g. after the
    // Wine server restarts), or a live program that is not a launcher.
    QProcess other;
    other.start("sleep", {"30"});
    ASSERT_TRUE(other.waitForStarted());
    const struct {
        const char* what;
        qint64 pid;
        QString program;
    } cases[] = {
        {"this process", QCoreApplication::applicationPid(), QFileInfo(QCoreApplication::applicationFilePath()).fileName()},
        {"a live process that does not answer", other.processId(), "sleep"},
    };
    for (const auto& c : cases) {
        const QString key = fresh_key();
        SingleInstance next(key);
        leave_lock_file(next.lock_path(), c.pid, c.program);
        EXPECT_EQ(next.claim({"--launch", "x"}, 300), SingleInstance::Claim::First) << c.what;
        EXPECT_TRUE(next.listening()) << c.what;
        // ... and the one who took it over is now the one a later start meets.
        SingleInstance later(key);
        EXPECT_EQ(later.claim({}, 300), SingleInstance::Claim::NoAnswer) << c.what;
    }
    other.kill();
    other.waitForFinished();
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

#ifndef _WIN32
using test::ScopedEnv;

// A folder of another user: owned by "nobody" and open to all, as a local
// squatter would leave it. False when this process cannot give it away.
bool give_away(const std::filesystem::path& p) {
    return ::chown(p.c_str(), 65534, 65534) == 0 && ::chmod(p.c_str(), 0777) == 0;
}

// A runtime folder and a shared temporary folder of the test's own, and the
// folder the program makes for itself in the temporary one.
struct InstanceFolders {
    test::TempDir tmp;
    const std::filesystem::path runtime = tmp.path() / "run", temp = tmp.path() / "tmp", cache = tmp.path() / "cache";
    const std::filesystem::path own = temp / ("zorv-launcher-" + std::to_string(::getuid()));
    const std::filesystem::path in_cache = cache / "zorv-launcher";
    InstanceFolders() {
        std::filesystem::create_directories(runtime);
        std::filesystem::create_directories(temp);
    }
};

// The lock belongs to a live process for as long as it runs, and to nobody
// once it has been killed: another program holding it (here flock(1)) keeps
// a start from becoming the first, and its end frees the lock at once.
TEST(SingleInstance, AnotherProcessHoldsTheLockUntilItEnds) {
    const QString key = fresh_key();
    SingleInstance probe(key);
    QProcess holder;
    // --close: the lock stays with flock(1) itself, not with its sleep.
    holder.start("flock", {"--exclusive", "--close", probe.lock_path(), "sleep", "10"});
    ASSERT_TRUE(holder.waitForStarted());
    bool held = false;
    for (int i = 0; i < 200 && !held; ++i) {  // until flock(1) has the lock
        held = QProcess::execute("flock", {"--nonblock", "--exclusive", probe.lock_path(), "true"}) != 0;
        if (!held) QTest::qWait(10);
    }
    ASSERT_TRUE(held);
    {
        SingleInstance second(key);
        EXPECT_EQ(second.claim({"x"}, 300), SingleInstance::Claim::NoAnswer);
    }
    holder.kill();
    holder.waitForFinished();
    SingleInstance after(key);
    EXPECT_EQ(after.claim({}, 300), SingleInstance::Claim::First);
    EXPECT_TRUE(after.listening());
}

TEST(PrivateFolder, OnlyARealFolderOfOursOpenToNobodyElseCounts) {
    test::TempDir tmp;
    namespace fs = std::filesystem;
    const fs::path ok = tmp.path() / "ok", open = tmp.path() / "open", group = tmp.path() / "group",
                   link = tmp.path() / "link", file = tmp.path() / "file", theirs = tmp.path() / "theirs";
    for (const fs::path& d : {ok, open, group, theirs}) fs::create_directory(d);
    ::chmod(ok.c_str(), 0700);
    ::chmod(open.c_str(), 0777);
    ::chmod(group.c_str(), 0750);
    fs::create_directory_symlink(ok, link);
    test::write_text(file, "x");
    ::chmod(file.c_str(), 0700);
    const struct {
        fs::path path;
        bool is_private;
    } cases[] = {{ok, true}, {open, false}, {group, false}, {link, false}, {file, false}, {tmp.path() / "missing", false}};
    for (const auto& c : cases) EXPECT_EQ(is_private_folder(QString::fromStdString(c.path.string())), c.is_private) << c.path;
    EXPECT_FALSE(is_private_folder(QString()));
    ::chmod(theirs.c_str(), 0700);
    if (::chown(theirs.c_str(), 65534, 65534) == 0) {
        EXPECT_FALSE(is_private_folder(QString::fromStdString(theirs.string())));
    }
}

TEST(InstanceRuntimeDir, TheUsersRuntimeFolderElseAPrivateFolderOfOursElseOneInTheCacheElseNone) {
    namespace fs = std::filesystem;
    const InstanceFolders f;
    const fs::path &runtime = f.runtime, &temp = f.temp, &own = f.own;
    ::chmod(runtime.c_str(), 0700);
    ScopedEnv tmpdir("TMPDIR", temp.c_str());
    ScopedEnv cache("XDG_CACHE_HOME", f.cache.c_str());
    {
        ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.c_str());
        EXPECT_EQ(instance_runtime_dir().toStdString(), runtime.string());
    }
    for (const char* xdg_value : {static_cast<const char*>(nullptr), "", "relative/run", temp.c_str()}) {
        ScopedEnv xdg("XDG_RUNTIME_DIR", xdg_value);  // unset, empty, relative, or open to others
        EXPECT_EQ(instance_runtime_dir().toStdString(), own.string()) << (xdg_value ? xdg_value : "(unset)");
    }
    struct stat st {};
    ASSERT_EQ(::lstat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Another user made that folder first: a folder of ours in our own cache
    // folder (made with its parents, 0700)...
    fs::remove(own);
    fs::create_directory(own);
    if (!give_away(own)) GTEST_SKIP() << "cannot make a folder of another user here";
    ScopedEnv xdg("XDG_RUNTIME_DIR", nullptr);
    EXPECT_EQ(instance_runtime_dir().toStdString(), f.in_cache.string());
    ASSERT_EQ(::lstat(f.in_cache.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    {
        // ... ~/.cache when XDG_CACHE_HOME is unset or relative.
        const fs::path home = f.tmp.path() / "home";
        ScopedEnv home_env("HOME", home.c_str());
        for (const char* value : {static_cast<const char*>(nullptr), "relative"}) {
            ScopedEnv unset("XDG_CACHE_HOME", value);
            EXPECT_EQ(instance_runtime_dir().toStdString(), (home / ".cache" / "zorv-launcher").string());
        }
    }
    // ... and none when that one is not ours either.
    fs::remove(f.in_cache);
    fs::create_directory(f.in_cache);
    ASSERT_TRUE(give_away(f.in_cache));
    EXPECT_EQ(instance_runtime_dir(), QString());
}

// Another local user pre-creates the lock and a listening socket where the
// program would look for them: they are never used. The program runs (as
// the first, or unguarded), and the squatter hears nothing.
TEST(SingleInstance, AnotherUsersLockAndSocketDoNotStopTheProgramNorHearTheArguments) {
    namespace fs = std::filesystem;
    const InstanceFolders f;
    const fs::path &temp = f.temp, &runtime = f.runtime, &own = f.own;
    const QString key = fresh_key();
    // The squatter's pair in the shared folders: the old place in the
    // temporary folder, our own folder name there, and an open runtime folder.
    fs::create_directory(own);
    if (!give_away(own) || !give_away(runtime)) GTEST_SKIP() << "cannot make folders of another user here";
    QLocalServer squatter;
    std::vector<QLockFile*> locks;
    for (const fs::path& dir : {temp, own, runtime}) {
        const QString d = QString::fromStdString(dir.string());
        auto* lock = new QLockFile(d + "/zorv-launcher-" + key + ".lock");
        ASSERT_TRUE(lock->tryLock(0)) << dir;  // held by a live process: this one
        locks.push_back(lock);
    }
    // Sockets at the old place and in our folder's name; each answers as the
    // running launcher would and so would take the arguments.
    QLocalServer old_place;
    ASSERT_TRUE(squatter.listen(QString::fromStdString((own / ("zorv-launcher-" + key.toStdString() + ".sock")).string())));
    ASSERT_TRUE(old_place.listen(QString::fromStdString((temp / ("zorv-launcher-" + key.toStdString())).string())));
    int heard = 0;
    for (QLocalServer* server : {&squatter, &old_place})
        QObject::connect(server, &QLocalServer::newConnection, [&heard, server] {
            while (QLocalSocket* s = server->nextPendingConnection()) {
                ++heard;
                s->write("ok\n");
                s->flush();
            }
        });
    ScopedEnv tmpdir("TMPDIR", temp.c_str());
    ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.c_str());
    ScopedEnv cache("XDG_CACHE_HOME", f.cache.c_str());
    {
        // The folder in our own cache is the one used: the first instance
        // is guarded after all.
        SingleInstance ours(key);
        EXPECT_EQ(ours.claim({"--launch", "skiller01"}, 500), SingleInstance::Claim::First);
        EXPECT_EQ(ours.lock_path().toStdString(), (f.in_cache / ("zorv-launcher-" + key.toStdString() + ".lock")).string());
    }
    // Squatted too: unguarded.
    fs::remove_all(f.in_cache);
    fs::create_directories(f.in_cache);
    ASSERT_TRUE(give_away(f.in_cache));
    SingleInstance ours(key);
    EXPECT_EQ(ours.claim({"--launch", "skiller01"}, 500), SingleInstance::Claim::Unguarded);
    QTest::qWait(50);
    EXPECT_EQ(heard, 0);
    for (QLockFile* l : locks) delete l;
}
#endif

}  // namespace
}  // namespace zorv
