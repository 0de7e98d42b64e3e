// The seam through which every outside program is started.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorv {

// How the Windows side turns a child's output bytes into text. Off Windows the
// bytes are passed through unchanged (they are UTF-8 already).
enum class OutputDecoding {
    ConsoleCodePage,  // console tools: redirected output is in the OEM (console) code page
    AnsiCodePage,     // the system's ANSI code page
    Utf8,             // UTF-8; each invalid byte becomes U+FFFD
    Bytes,            // the bytes exactly as the child wrote them; the caller decodes
};

// Win32 ShowWindow values that callers pass through; kept here so the core
// does not include <windows.h>.
inline constexpr int kSwHide = 0;
inline constexpr int kSwShowNormal = 1;

struct Command {
    std::string program;                 // "powershell", "tasklist", "reg", ...
    std::vector<std::string> args;       // separate arguments, never pre-quoted
    std::optional<std::string> stdin_data;  // written, then the child's stdin is closed
    bool capture = true;                 // false: output goes to the null device
    OutputDecoding decoding = OutputDecoding::ConsoleCodePage;
    std::optional<double> timeout_s;     // the child (and its children) end when it passes
    bool no_window = true;               // CREATE_NO_WINDOW
    std::optional<int> show_window;      // STARTUPINFO wShowWindow, when set
    bool via_interpreter = false;        // one command line run through cmd.exe /c
    // A console tool run with its console switched to UTF-8 (chcp 65001)
    // through cmd.exe; its output is then read as UTF-8 (decoding Utf8 or
    // Bytes). The arguments obey the interpreter's limits.
    bool utf8_console = false;
};

struct CommandResult {
    bool started = false;      // false: the program could not be started at all (also when
                               // the command interpreter could not find it: exit status 9009)
    int exit_code = -1;        // meaningful only when started and not timed out;
                               // a POSIX child ended by signal N gives 128 + N
    bool timed_out = false;
    std::string out;           // UTF-8 (the raw bytes with OutputDecoding::Bytes)
    std::string err;           // UTF-8 (the raw bytes with OutputDecoding::Bytes)
    std::string start_error;   // why it could not be started

    bool ok() const { return started && !timed_out && exit_code == 0; }
    // One line for logs and messages: "could not be started: ...", "timed
    // out", or "exit status N". Never includes the command's input.
    std::string failure_text() const;
};

// Runs commands. No member throws: every failure (a program that cannot be
// started, a time-out, an exit status) comes back in the CommandResult or as
// false, so callers need no try around a call. Implementations keep it so.
class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    virtual CommandResult run(const Command& cmd) = 0;
    // Starts a child that outlives this process; it gets no input and no
    // output is read. A Command with stdin_data is refused (false), since
    // that input could not be delivered.
    virtual bool start_detached(const Command& cmd, std::string* error = nullptr) = 0;
    // Asks the desktop shell to open file with verb ("runas": elevated, after
    // the consent prompt) and the parameter text, in the given show-window
    // state. Not waited for; false when the request could not be made.
    virtual bool shell_execute(const std::string& verb, const std::string& file, const std::string& params,
                               int show_window) {
        (void)verb, (void)file, (void)params, (void)show_window;
        return false;
    }
};

// The runner of this host: CreateProcessW on Windows; elsewhere POSIX
// processes, with the Windows tool names resolved to the sandbox (winsim).
std::unique_ptr<CommandRunner> make_system_runner();

// Plain POSIX runner without any name resolution (tests use it with sh, cat).
std::unique_ptr<CommandRunner> make_posix_runner();

}  // namespace zorv
