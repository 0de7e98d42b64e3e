// Two starts of the real program on one application-data folder: the second
// hands its arguments to the first and exits; the first keeps running.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace zorv {
namespace {

// Runs the real launcher as child processes and judges it by its exit and by the trace it writes
// to standard error. The test's temporary folder goes into each child's environment: starts with
// the same APPDATA meet, starts with different ones do not. A test waits for the first process to
// show its window before it starts another, since otherwise it would not be certain which of them
// is the running one.
class TwoStarts : public ::testing::Test {
protected:
    test::TempDir tmp;

    QProcessEnvironment env() const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("QT_QPA_PLATFORM", "offscreen");
        e.insert("APPDATA", QString::fromStdString((tmp / "appdata").string()));
        e.insert("ZORV_SANDBOX", QString::fromStdString((tmp / "sb").string()));
        e.insert("ZORV_WINSIM", ZORV_BIN_DIR "/winsim");
        e.insert("ZORV_TRACE_STARTUP", "1");
        return e;
    }

    void start(QProcess& p, const QStringList& args) const {
        p.setProcessEnvironment(env());
        p.setWorkingDirectory(ZORV_BIN_DIR);
        p.start(ZORV_BIN_DIR "/zorv_launcher", args);
        ASSERT_TRUE(p.waitForStarted(5000));
    }

    // The caller keeps seen between calls, so text that arrived during an earlier wait, or was
    // split over two reads, is still found. The limit is counted in steps of 50, so 20000 allows
    // at most 400 passes.
    static bool wait_for_output(QProcess& p, QByteArray& seen, const char* text, int ms) {
        for (int waited = 0; waited < ms && !seen.contains(text); waited += 50) {
            p.waitForReadyRead(50);
            seen += p.readAllStandardError();
            if (p.state() == QProcess::NotRunning) break;
        }
        seen += p.readAllStandardError();
        return seen.contains(text);
    }

    static void stop(QProcess& p) {
        if (p.state() == QProcess::NotRunning) return;
        p.kill();
        // kill does not wait for the process to end, and the third start must not meet a first one
        // that is still there.
        p.waitForFinished(5000);
    }
};

TEST_F(TwoStarts, TheSecondHandsOverAndExitsAndTheFirstRuns) {
    QProcess first;
    start(first, {});
    QByteArray first_err;
    ASSERT_TRUE(wait_for_output(first, first_err, "window shown", 20000)) << first_err.toStdString();

    QProcess second;
    // The list reaches the program with no shell between, so the ampersand stays inside one
    // argument and the first reports 2 arguments.
    start(second, {"--launch", "Tom&Jerry"});
    ASSERT_TRUE(second.waitForFinished(15000)) << "the second start must not stay";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    const QByteArray second_err = second.readAllStandardError();
    EXPECT_TRUE(second_err.contains("handed over to the running launcher")) << second_err.toStdString();
    EXPECT_FALSE(second_err.contains("window shown")) << "no second window";

    EXPECT_TRUE(wait_for_output(first, first_err, "a second start was handed over (2 arguments)", 5000))
        << first_err.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    stop(first);

    // Once the first has gone, a start is the running one again.
    QProcess third;
    start(third, {});
    QByteArray third_err;
    EXPECT_TRUE(wait_for_output(third, third_err, "window shown", 20000)) << third_err.toStdString();
    stop(third);
}

TEST_F(TwoStarts, AnotherApplicationDataFolderIsAnotherInstance) {
    QProcess first;
    start(first, {});
    QByteArray first_err;
    ASSERT_TRUE(wait_for_output(first, first_err, "window shown", 20000)) << first_err.toStdString();

    QProcess other;
    QProcessEnvironment e = env();
    // APPDATA is the one value that differs from the first start; the sandbox folder stays the
    // same. A window here therefore shows that APPDATA alone separates the instances.
    e.insert("APPDATA", QString::fromStdString((tmp / "other").string()));
    other.setProcessEnvironment(e);
    other.setWorkingDirectory(ZORV_BIN_DIR);
    other.start(ZORV_BIN_DIR "/zorv_launcher", {});
    ASSERT_TRUE(other.waitForStarted(5000));
    QByteArray other_err;
    EXPECT_TRUE(wait_for_output(other, other_err, "window shown", 20000)) << other_err.toStdString();
    stop(other);
    stop(first);
}

}  // namespace
}  // namespace zorv
