// The Windows command runner: CreateProcessW with explicitly listed inherited
// handles, stdin written and stdout/stderr read on their own threads, and a
// job object so a time-out ends the child together with its children.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/command_runner.h"
#include "platform/text.h"
#include "platform/utf8.h"
#include "platform/win32/win32_handle.h"
#include "platform/win32/wide_text.h"
#include "platform/windows_cmdline.h"

namespace zorv {

namespace {

using win32::Handle;

// ---- command line ------------------------------------------------------

struct LaunchLine {
    std::wstring application;  // lpApplicationName; empty: searched by CreateProcessW
    std::wstring command_line;
};

// A program in the system folder ("cmd.exe", "chcp.com"); empty when the
// folder cannot be read.
std::wstring system_program(const wchar_t* name) {
    wchar_t dir[MAX_PATH];
    UINT n = GetSystemDirectoryW(dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    return std::wstring(dir, n) + L"\\" + name;
}

bool through_interpreter(const Command& cmd) { return cmd.via_interpreter || cmd.utf8_console; }

bool make_launch_line(const Command& cmd, LaunchLine* out, std::string* error) {
    std::optional<std::string> line;
    if (cmd.utf8_console) {
        const std::wstring chcp = system_program(L"chcp.com");
        if (chcp.empty()) {
            if (error) *error = "the system folder cannot be read";
            return false;
        }
        line = utf8_console_command_line(win32::to_utf8(chcp), cmd.program, cmd.args, error);
    } else if (cmd.via_interpreter) {
        line = interpreter_command_line(cmd.program, cmd.args, error);
    } else {
        line = windows_command_line(cmd.program, cmd.args, error);
    }
    if (!line) return false;
    out->command_line = win32::to_utf16(*line);
    // The interpreter is taken from the system folder, never from the
    // current folder or PATH.
    if (through_interpreter(cmd)) {
        out->application = system_program(L"cmd.exe");
        if (out->application.empty()) {
            if (error) *error = "the system folder cannot be read";
            return false;
        }
    }
    return true;
}

// The command interpreter's exit status when it found no such program.
constexpr DWORD kInterpreterNotFound = 9009;

std::string start_error_text(const Command& cmd, const std::string& why) {
    return (cmd.program.empty() ? std::string("(no program)") : cmd.program) + ": " + why;
}

// ---- handles for the child ---------------------------------------------

// A pipe whose child end alone is inheritable.
bool make_pipe(Handle* parent_end, Handle* child_end, bool child_reads) {
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, FALSE};
    HANDLE r = nullptr, w = nullptr;
    if (!CreatePipe(&r, &w, &sa, 0)) return false;
    Handle read_end(r), write_end(w);
    Handle& child = child_reads ? read_end : write_end;
    if (!SetHandleInformation(child.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) return false;
    *child_end = std::move(child);
    *parent_end = std::move(child_reads ? write_end : read_end);
    return true;
}

Handle open_null_device() {
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    return Handle(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                              OPEN_EXISTING, 0, nullptr));
}

// PROC_THREAD_ATTRIBUTE_HANDLE_LIST: the child inherits these handles and no
// other inheritable handle the process may hold (another thread's pipes).
class InheritList {
public:
    bool init(std::vector<HANDLE> handles) {
        handles_ = std::move(handles);
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        buffer_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
        if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return false;
        list_ = list;
        return UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                         handles_.size() * sizeof(HANDLE), nullptr, nullptr) != 0;
    }
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }
    ~InheritList() {
        if (list_) DeleteProcThreadAttributeList(list_);
    }

private:
    std::vector<HANDLE> handles_;  // must outlive the list
    std::vector<unsigned char> buffer_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

std::vector<HANDLE> distinct(std::initializer_list<HANDLE> hs) {
    std::vector<HANDLE> out;
    for (HANDLE h : hs) {
        bool seen = false;
        for (HANDLE o : out) seen = seen || o == h;
        if (!seen) out.push_back(h);
    }
    return out;
}

// ---- the job -----------------------------------------------------------

// Kill-on-close while the command runs, so the child and its children die
// with us if this process ends mid-run.
Handle make_job() {
    Handle job(CreateJobObjectW(nullptr, nullptr));
    if (!job.valid()) return job;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &info, sizeof info)) job.reset();
    return job;
}

// After a normal end: processes the command left running on purpose (a
// program it launched) keep running when the job handle closes.
void release_job(Handle& job) {
    if (!job.valid()) return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &info, sizeof info);
    job.reset();
}

// ---- I/O threads -------------------------------------------------------

// One blocking transfer on its own thread. The state is shared with the
// thread, so a thread that cannot be unblocked can be left behind safely.
struct Transfer {
    std::mutex pipe_mutex;       // guards closing `pipe` against a cancel
    Handle pipe;
    std::string data;            // read: what arrived; write: what to send
    std::atomic<bool> done{false};
    Handle finished{CreateEventW(nullptr, TRUE, FALSE, nullptr)};

    void cancel() {
        std::lock_guard<std::mutex> lock(pipe_mutex);
        if (pipe.valid()) CancelIoEx(pipe.get(), nullptr);
    }
    void close() {
        std::lock_guard<std::mutex> lock(pipe_mutex);
        pipe.reset();
    }
};

void read_until_end(Transfer& t) {
    char buf[65536];
    DWORD n = 0;
    while (ReadFile(t.pipe.get(), buf, sizeof buf, &n, nullptr) && n > 0) t.data.append(buf, n);
    // Ends at ERROR_BROKEN_PIPE: every writer (the child and its children) is gone.
}

void write_then_close(Transfer& t) {
    size_t off = 0;
    while (off < t.data.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(t.data.size() - off, 1u << 20));
        DWORD n = 0;
        if (!WriteFile(t.pipe.get(), t.data.data() + off, chunk, &n, nullptr)) break;  // reader gone: rest unwanted
        off += n;
    }
    t.close();  // the child sees the end of its input
}

std::shared_ptr<Transfer> start_transfer(Handle pipe, std::string data, void (*body)(Transfer&),
                                         std::vector<std::thread>* threads) {
    auto t = std::make_shared<Transfer>();
    t->pipe = std::move(pipe);
    t->data = std::move(data);
    threads->emplace_back([t, body] {
        body(*t);
        t->done = true;
        SetEvent(t->finished.get());
    });
    return t;
}

class Deadline {
public:
    explicit Deadline(const std::optional<double>& seconds) : set_(seconds.has_value()) {
        if (set_) {
            double s = *seconds > 0 ? std::min(*seconds, 1e6) : 0.0;
            at_ = std::chrono::steady_clock::now() +
                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
        }
    }
    DWORD wait_ms() const {
        if (!set_) return INFINITE;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(at_ - std::chrono::steady_clock::now()).count();
        return left <= 0 ? 0 : static_cast<DWORD>(left);
    }

private:
    bool set_;
    std::chrono::steady_clock::time_point at_{};
};

bool wait_all(const std::vector<std::shared_ptr<Transfer>>& ts, DWORD ms) {
    std::vector<HANDLE> events;
    for (const auto& t : ts) events.push_back(t->finished.get());
    if (events.empty()) return true;
    return WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), TRUE, ms) != WAIT_TIMEOUT;
}

// After the job was terminated the pipes break and the threads end. Should a
// process outside the job still hold a pipe end, the blocked calls are
// cancelled; a thread that still does not end is left behind (it owns its
// state) rather than hanging the caller.
void finish_transfers(const std::vector<std::shared_ptr<Transfer>>& ts, std::vector<std::thread>& threads) {
    for (int attempt = 0; attempt < 20 && !wait_all(ts, 100); ++attempt)
        for (const auto& t : ts)
            if (!t->done) t->cancel();
    for (size_t i = 0; i < threads.size(); ++i) {
        if (ts[i]->done)
            threads[i].join();
        else
            threads[i].detach();
    }
}

std::string decode(const std::string& bytes, OutputDecoding how) {
    switch (how) {
        case OutputDecoding::Bytes: return bytes;
        case OutputDecoding::Utf8: return repair_utf8(bytes);
        case OutputDecoding::AnsiCodePage: return win32::ansi_to_utf8(bytes);
        case OutputDecoding::ConsoleCodePage: break;
    }
    return win32::oem_to_utf8(bytes);
}

// ---- the runner --------------------------------------------------------

class Win32Runner : public CommandRunner {
public:
    CommandResult run(const Command& cmd) override;
    bool start_detached(const Command& cmd, std::string* error) override;
    bool shell_execute(const std::string& verb, const std::string& file, const std::string& params,
                       int show_window) override;
};

// The child's standard streams: pipes where the command feeds or captures
// them, the null device elsewhere.
struct ChildStreams {
    Handle null_dev, in_parent, in_child, out_parent, out_child, err_parent, err_child;
};

bool make_streams(const Command& cmd, ChildStreams* s) {
    s->null_dev = open_null_device();
    bool ok = s->null_dev.valid();
    if (ok && cmd.stdin_data) ok = make_pipe(&s->in_parent, &s->in_child, true);
    if (ok && cmd.capture)
        ok = make_pipe(&s->out_parent, &s->out_child, false) && make_pipe(&s->err_parent, &s->err_child, false);
    return ok;
}

// Starts the child suspended with only its three handles inherited; false
// with the reason in *why.
bool create_suspended(const Command& cmd, LaunchLine& line, ChildStreams& s, PROCESS_INFORMATION* pi,
                      std::string* why) {
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = s.in_child.valid() ? s.in_child.get() : s.null_dev.get();
    si.StartupInfo.hStdOutput = s.out_child.valid() ? s.out_child.get() : s.null_dev.get();
    si.StartupInfo.hStdError = s.err_child.valid() ? s.err_child.get() : s.null_dev.get();
    if (cmd.show_window) {
        si.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
        si.StartupInfo.wShowWindow = static_cast<WORD>(*cmd.show_window);
    }
    InheritList inherit;
    if (!inherit.init(distinct({si.StartupInfo.hStdInput, si.StartupInfo.hStdOutput, si.StartupInfo.hStdError}))) {
        *why = "cannot prepare the child's handles: " + win32::error_text(GetLastError());
        return false;
    }
    si.lpAttributeList = inherit.get();

    DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT;
    if (cmd.no_window) flags |= CREATE_NO_WINDOW;
    if (!CreateProcessW(line.application.empty() ? nullptr : line.application.c_str(), line.command_line.data(),
                        nullptr, nullptr, TRUE, flags, nullptr, nullptr, &si.StartupInfo, pi)) {
        *why = win32::error_text(GetLastError());
        return false;
    }
    // The child holds its ends now; ours would keep the pipes from breaking.
    s.in_child.reset();
    s.out_child.reset();
    s.err_child.reset();
    s.null_dev.reset();
    return true;
}

void end_child(const Handle& job, const Handle& process) {
    if (job.valid())
        TerminateJobObject(job.get(), 1);
    else
        TerminateProcess(process.get(), 1);
}

// The threads that feed and drain the child's pipes.
struct Transfers {
    std::vector<std::thread> threads;
    std::vector<std::shared_ptr<Transfer>> all;
    std::shared_ptr<Transfer> out, err;
};

void start_transfers(const Command& cmd, ChildStreams& s, Transfers* t) {
    if (s.in_parent.valid())
        t->all.push_back(start_transfer(std::move(s.in_parent), *cmd.stdin_data, write_then_close, &t->threads));
    if (s.out_parent.valid())
        t->all.push_back(t->out = start_transfer(std::move(s.out_parent), {}, read_until_end, &t->threads));
    if (s.err_parent.valid())
        t->all.push_back(t->err = start_transfer(std::move(s.err_parent), {}, read_until_end, &t->threads));
}

// Waits for the child and its streams within the time-out (ending the whole
// job when it runs out), then reads what the finished transfers hold.
void wait_for_child(const Command& cmd, const Handle& job, const Handle& process, Transfers& t, CommandResult* r) {
    Deadline deadline(cmd.timeout_s);
    bool finished = WaitForSingleObject(process.get(), deadline.wait_ms()) == WAIT_OBJECT_0 &&
                    wait_all(t.all, deadline.wait_ms());
    if (!finished) {
        end_child(job, process);
        WaitForSingleObject(process.get(), 5000);
        r->timed_out = true;
    }
    finish_transfers(t.all, t.threads);
    // A transfer left behind may still be writing its buffer: only finished
    // ones are read (`done` is set after the thread's last write to it).
    if (t.out && t.out->done) r->out = decode(t.out->data, cmd.decoding);
    if (t.err && t.err->done) r->err = decode(t.err->data, cmd.decoding);
}

// The exit code; through the interpreter, a program it could not find is
// reported as one that could not be started, with the interpreter's message.
void read_exit(const Command& cmd, const Handle& process, CommandResult* r) {
    DWORD code = 0;
    r->exit_code = GetExitCodeProcess(process.get(), &code) ? static_cast<int>(code) : -1;
    if (through_interpreter(cmd) && code == kInterpreterNotFound) {
        std::string said = trim(r->err);
        if (cmd.decoding == OutputDecoding::Bytes) said = repair_utf8(said);
        r->started = false;
        r->start_error = start_error_text(cmd, said.empty() ? "not found by the command interpreter" : said);
    }
}

CommandResult Win32Runner::run(const Command& cmd) {
    CommandResult r;
    LaunchLine line;
    std::string why;
    if (!make_launch_line(cmd, &line, &why)) {
        r.start_error = start_error_text(cmd, why);
        return r;
    }
    ChildStreams streams;
    if (!make_streams(cmd, &streams)) {
        r.start_error = start_error_text(cmd, "cannot create pipes: " + win32::error_text(GetLastError()));
        return r;
    }
    PROCESS_INFORMATION pi{};
    if (!create_suspended(cmd, line, streams, &pi, &why)) {
        r.start_error = start_error_text(cmd, why);
        return r;
    }
    Handle process(pi.hProcess), thread(pi.hThread);

    // Into the job before it runs a single instruction, so every process it
    // starts is in the job too. Without a job (rare: a parent job that forbids
    // nesting) a time-out can still end the child itself.
    Handle job = make_job();
    if (job.valid() && !AssignProcessToJobObject(job.get(), process.get())) job.reset();
    ResumeThread(thread.get());
    thread.reset();
    r.started = true;

    Transfers transfers;
    try {
        start_transfers(cmd, streams, &transfers);
    } catch (const std::system_error&) {
        // No thread for a pipe: end the child rather than deadlock on it.
        end_child(job, process);
        finish_transfers(transfers.all, transfers.threads);
        r.started = false;
        r.start_error = start_error_text(cmd, "cannot start the I/O threads");
        return r;
    }
    wait_for_child(cmd, job, process, transfers, &r);
    if (r.timed_out) return r;  // job closes with kill-on-close: nothing of it survives
    read_exit(cmd, process, &r);
    release_job(job);
    return r;
}

bool Win32Runner::start_detached(const Command& cmd, std::string* error) {
    auto fail = [&](std::string text) {
        if (error) *error = std::move(text);
        return false;
    };
    if (cmd.stdin_data) return fail("a detached program gets no standard input");
    LaunchLine line;
    std::string why;
    if (!make_launch_line(cmd, &line, &why)) return fail(start_error_text(cmd, why));

    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (cmd.show_window) {
        si.dwFlags |= STARTF_USESHOWWINDOW;
        si.wShowWindow = static_cast<WORD>(*cmd.show_window);
    }
    // A hidden console for console programs asked to have no window (a
    // PowerShell script needs one); otherwise no console at all.
    DWORD flags = CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT |
                  (cmd.no_window ? CREATE_NO_WINDOW : DETACHED_PROCESS);
    // Out of our job (if we are in one), so it outlives this process; a job
    // that forbids breaking away refuses the flag, and then we go without it.
    PROCESS_INFORMATION pi{};
    BOOL created = CreateProcessW(line.application.empty() ? nullptr : line.application.c_str(),
                                  line.command_line.data(), nullptr, nullptr, FALSE,
                                  flags | CREATE_BREAKAWAY_FROM_JOB, nullptr, nullptr, &si, &pi);
    if (!created && GetLastError() == ERROR_ACCESS_DENIED)
        created = CreateProcessW(line.application.empty() ? nullptr : line.application.c_str(),
                                 line.command_line.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &si,
                                 &pi);
    if (!created) return fail(start_error_text(cmd, win32::error_text(GetLastError())));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

bool Win32Runner::shell_execute(const std::string& verb, const std::string& file, const std::string& params,
                                int show_window) {
    const std::wstring v = win32::to_utf16(verb), f = win32::to_utf16(file), p = win32::to_utf16(params);
    HINSTANCE h = ShellExecuteW(nullptr, v.c_str(), f.c_str(), p.c_str(), nullptr, show_window);
    return reinterpret_cast<INT_PTR>(h) > 32;  // the documented success test
}

}  // namespace

std::unique_ptr<CommandRunner> make_system_runner() { return std::make_unique<Win32Runner>(); }

}  // namespace zorv
