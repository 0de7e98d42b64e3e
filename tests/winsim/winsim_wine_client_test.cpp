// Stand-in clients that are Windows programs under Wine: the id the
// sandbox's tools show is the one the client reports (its Windows id), while
// winsim checks and ends the host process it started. A shell script stands
// in for the Windows client here; its reported id is above any host pid.
#include <signal.h>
#include <sys/stat.h>

#include <fstream>

#include "winsim_fixture.h"

namespace {

using zorv::CommandResult;

constexpr const char* kShownPid = "5000012";

// Alive and not a zombie.
bool host_alive(long long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

class WinsimWineClientTest : public winsim_test::WinsimTest {
protected:
    void SetUp() override {
        WinsimTest::SetUp();
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
    }
    void TearDown() override { winsim({"reset"}); }

    // The client starter: the script body runs with the pid file's path in $f.
    void use_client(const std::string& body) {
        const std::string path = dir() + "/wine_client.sh";
        std::ofstream(path) << "#!/bin/sh\n"
                               "while [ $# -gt 0 ]; do [ \"$1\" = --pid-file ] && f=\"$2\"; shift; done\n"
                            << body << "\n";
        ::chmod(path.c_str(), 0755);
        env_.reset();  // the old value back first, then the new one
        env_ = std::make_unique<winsim_test::ScopedEnv>("ZORV_WINSIM_WINE_CLIENT", path);
    }
    long long host_pid_of_first() {
        const nlohmann::ordered_json s = state();
        return s["processes"].at(0).value("host_pid", 0LL);
    }

private:
    std::unique_ptr<winsim_test::ScopedEnv> env_;
};

TEST_F(WinsimWineClientTest, TheToolsShowTheReportedIdAndEndTheHostProcess) {
    use_client(std::string("echo ") + kShownPid + " >\"$f.tmp\" && mv \"$f.tmp\" \"$f\"\nexec sleep 600");
    CommandResult r = winsim({"client", "start", "--user", "skiller01", "--image", "RuneLite.exe"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, std::string(kShownPid) + "\n");
    const long long host = host_pid_of_first();
    ASSERT_GT(host, 0);
    EXPECT_NE(std::to_string(host), kShownPid);
    EXPECT_TRUE(host_alive(host));

    EXPECT_EQ(winsim({"client", "list"}).out, std::string(kShownPid) + "\tRuneLite.exe\tskiller01\n");
    r = winsim({"tasklist", "/fo", "csv", "/nh", "/fi", std::string("PID eq ") + kShownPid});
    EXPECT_NE(r.out.find(std::string("\"RuneLite.exe\",\"") + kShownPid + "\""), std::string::npos) << r.out;

    r = winsim({"taskkill", "/PID", kShownPid, "/F"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    for (int i = 0; i < 100 && host_alive(host); ++i) ::usleep(20000);
    EXPECT_FALSE(host_alive(host)) << "the host process was not ended";
    EXPECT_EQ(winsim({"client", "list"}).out, "");
}

TEST_F(WinsimWineClientTest, AClientThatEndsBeforeReportingIsNotRecorded) {
    for (const char* body : {"exit 0", "sleep 0.3; exit 0"}) {
        SCOPED_TRACE(body);
        use_client(body);
        CommandResult r = winsim({"client", "start", "--user", "skiller01", "--image", "RuneLite.exe"});
        EXPECT_NE(r.exit_code, 0);
        EXPECT_NE(r.err.find("stand-in client ended"), std::string::npos) << r.err;
        EXPECT_EQ(winsim({"client", "list"}).out, "");
    }
}

}  // namespace
