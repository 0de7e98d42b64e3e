// The real program's first moments on the sandbox: without administrator
// rights it asks for a restart and runs no command; with a PowerShell that
// cannot serve, its log says so once.
#include <filesystem>

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace zorv {
namespace {

class StartUpChecks : public ::testing::Test {
protected:
    test::TempDir tmp;

    QProcessEnvironment env() const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("QT_QPA_PLATFORM", "offscreen");
        e.insert("APPDATA", QString::fromStdString((tmp / "appdata").string()));
        e.insert("ZORV_SANDBOX", QString::fromStdString((tmp / "sb").string()));
        e.insert("ZORV_WINSIM", ZORV_BIN_DIR "/winsim");
        e.insert("ZORV_TRACE_STARTUP", "1");
        e.insert("ZORV_TRACE_LOG", "1");
        return e;
    }

    void winsim(const QStringList& args) const {
        QProcess p;
        p.setProcessEnvironment(env());
        p.start(ZORV_BIN_DIR "/winsim", args);
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    void start(QProcess& p, const QProcessEnvironment& e) const {
        p.setProcessEnvironment(e);
        p.setWorkingDirectory(ZORV_BIN_DIR);
        p.start(ZORV_BIN_DIR "/zorv_launcher", {"--launch", "Renée O'Brien"});
        ASSERT_TRUE(p.waitForStarted(5000));
    }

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
        p.waitForFinished(5000);
    }
};

TEST_F(StartUpChecks, WithoutTheRightsTheBoxComesFirstAndNoCommandRuns) {
    QProcessEnvironment e = env();
    e.insert("ZORV_SANDBOX_ELEVATED", "0");
    QProcess p;
    start(p, e);
    QByteArray err;
    ASSERT_TRUE(wait_for_output(p, err, "no administrator rights: asking for a restart", 20000)) << err.toStdString();
    // The box waits for its answer: no window, no listing, no guard scan
    // (each would have run winsim, which makes the sandbox's machine).
    EXPECT_FALSE(wait_for_output(p, err, "window shown", 2500)) << err.toStdString();
    EXPECT_EQ(p.state(), QProcess::Running);
    EXPECT_FALSE(std::filesystem::exists(tmp / "sb" / "machine.json"));
    stop(p);
}

TEST_F(StartUpChecks, APowerShellThatPrintsNothingIsLoggedOnce) {
    winsim({"fault", "set", "powershell-silent"});
    QProcess p;
    start(p, env());
    QByteArray err;
    EXPECT_TRUE(wait_for_output(p, err, "log: [ERROR] PowerShell did not answer (it printed nothing)", 30000))
        << err.toStdString();
    EXPECT_TRUE(wait_for_output(p, err, "log: [ERROR] Failed to load users: PowerShell gave no answer", 30000))
        << err.toStdString();
    EXPECT_EQ(err.count("PowerShell did not answer"), 1);
    stop(p);
}

TEST_F(StartUpChecks, ConstrainedLanguageModeIsLogged) {
    winsim({"fault", "set", "constrained-language"});
    QProcess p;
    start(p, env());
    QByteArray err;
    EXPECT_TRUE(wait_for_output(p, err, "runs in Constrained Language Mode", 30000)) << err.toStdString();
    stop(p);
}

TEST_F(StartUpChecks, AWorkingPowerShellLogsNothingAboutItself) {
    QProcess p;
    start(p, env());
    QByteArray err;
    ASSERT_TRUE(wait_for_output(p, err, "PowerShell self-check: ready", 30000)) << err.toStdString();
    EXPECT_FALSE(err.contains("PowerShell did not answer")) << err.toStdString();
    EXPECT_FALSE(err.contains("Constrained")) << err.toStdString();
    stop(p);
}

}  // namespace
}  // namespace zorv
