// The sandbox's desktop: the clipboard script and Explorer, through the
// program's own commands and the system runner.
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "launch/dink_import.h"
#include "core/ps_command.h"
#include "core/system_tools.h"
#include "winsim_fixture.h"

namespace winsim_test {
namespace {

using ojson = nlohmann::ordered_json;

// Checks the desktop side effects of the program's commands through the log that the sandbox
// keeps, one JSON object per line in desktop_events.jsonl. A test runs a command, then calls
// events() to read the log from its start, so the order and number of entries matter. The Explorer
// test also swaps in its own xdg-open through PATH to see which path reaches it.
class WinsimDesktop : public WinsimTest {
protected:
    std::vector<ojson> events() {
        std::vector<ojson> out;
        // If there is no log file yet, the stream yields no lines and the result is empty.
        std::ifstream in(dir() + "/desktop_events.jsonl");
        for (std::string line; std::getline(in, line);) out.push_back(ojson::parse(line));
        return out;
    }
};

TEST_F(WinsimDesktop, SetClipboardTakesAllOfStandardInputAsData) {
    const std::string text = "{\n  \"a\": \"it's 'quoted' \\\" $(whoami)\",\n  \"ar\": \"سلام\"\n}";
    zorv::Command c = zorv::ps_bypass_command(zorv::dink_clipboard_script());
    c.stdin_data = text;
    zorv::CommandResult r = run(c);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto ev = events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0]["event"], "clipboard");
    EXPECT_EQ(ev[0]["text"], text);
}

TEST_F(WinsimDesktop, ExplorerRecordsTheFolderAndOpensItWithXdgOpen) {
    // A stand-in xdg-open that writes down what it was asked to open.
    const std::string bin = dir() + "/bin";
    std::filesystem::create_directories(bin);
    const std::string opened = dir() + "/opened.txt";
    {
        // The inner block closes the script before it is run. The script writes to a .tmp name and
        // then renames it, so the wait below can't see a half-written file.
        std::ofstream f(bin + "/xdg-open");
        f << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened << ".tmp' && mv '" << opened << ".tmp' '" << opened
          << "'\n";
    }
    ::chmod((bin + "/xdg-open").c_str(), 0755);
    ScopedEnv path("PATH", bin + ":" + std::string(::getenv("PATH") ? ::getenv("PATH") : "/usr/bin:/bin"));
    const std::string folder = "C:\\Users\\skiller01\\Pictures\\RuneLite";

    zorv::Command c;
    c.program = zorv::system_tool_path("explorer.exe");
    c.args = {folder};
    {
        // An empty DISPLAY means no desktop: the event is still logged, but with an empty opener.
        ScopedEnv no_display("DISPLAY", "");
        ASSERT_EQ(run(c).exit_code, 0);
    }
    {
        ScopedEnv display("DISPLAY", ":0");  // never connected to: xdg-open here is the stand-in
        ASSERT_EQ(run(c).exit_code, 0);
    }
    auto ev = events();
    ASSERT_EQ(ev.size(), 2u);
    // The drive letter becomes a folder of the sandbox, so C:\Users maps to C/Users under dir().
    const std::string host = dir() + "/C/Users/skiller01/Pictures/RuneLite";
    for (const ojson& e : ev) {
        EXPECT_EQ(e["event"], "explorer");
        EXPECT_EQ(e["path"], folder);
        EXPECT_EQ(e["host_path"], host);
    }
    EXPECT_EQ(ev[0]["opener"], "") << "no desktop to open it on";
    EXPECT_EQ(ev[1]["opener"], "xdg-open");
    // xdg-open runs on its own; it is not waited for.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // If the ten seconds run out, the file can't be read, got stays empty and the comparison
    // fails.
    while (!std::filesystem::exists(opened) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(opened);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, host);
}

}  // namespace
}  // namespace winsim_test
