// post_json through WinHTTP, in its asynchronous mode, so that one deadline
// holds for the whole request.
//
// WinHTTP's own time-outs are per phase (resolve, connect, send, each
// receive, the wait for the response headers), so a slow server can stretch
// a request to several times any one of them. Here every step is started
// asynchronously and waited for until the caller's deadline; when it passes,
// the handles are closed (which cancels what is pending) and post_json
// returns at once. What WinHTTP still does with the closed request afterwards
// (it may take until its per-phase limits to let go) touches only memory the
// request handle owns, never the caller's.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "platform/http_post.h"
#include "platform/win32/wide_text.h"

namespace zorv {

namespace {

class InternetHandle {
public:
    explicit InternetHandle(HINTERNET h = nullptr) : h_(h) {}
    ~InternetHandle() {
        if (h_) WinHttpCloseHandle(h_);
    }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    void reset(HINTERNET h) {
        if (h_) WinHttpCloseHandle(h_);
        h_ = h;
    }
    HINTERNET get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

private:
    HINTERNET h_;
};

// The part of one request that WinHTTP's callback and post_json share. The
// request handle keeps one reference until WinHTTP reports it closing (its
// last callback), so the body being sent and the buffer being read into
// outlive a post_json that gave up and returned.
struct Exchange {
    Exchange() : signal(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~Exchange() {
        if (signal) CloseHandle(signal);
    }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    HANDLE signal;  // set when a step has completed or failed
    std::string body;
    char buffer[16 * 1024];  // the answer's body passes through here; its head is kept
    std::mutex mu;
    DWORD completed = 0;  // the WINHTTP_CALLBACK_STATUS_* of the last step's end
    DWORD bytes_available = 0;
    DWORD bytes_read = 0;
    DWORD error = 0;  // of a step that failed
};
using ExchangeRef = std::shared_ptr<Exchange>;

void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
    auto* ref = reinterpret_cast<ExchangeRef*>(context);
    if (!ref) return;
    if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
        delete ref;
        return;
    }
    Exchange& ex = **ref;
    {
        std::lock_guard<std::mutex> lock(ex.mu);
        switch (status) {
        case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
            break;
        case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
            ex.bytes_available = info ? *static_cast<DWORD*>(info) : 0;
            break;
        case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
            ex.bytes_read = length;
            break;
        case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
            ex.error = info ? static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError : ERROR_WINHTTP_INTERNAL_ERROR;
            break;
        default:
            return;
        }
        ex.completed = status;
    }
    SetEvent(ex.signal);
}

// Texts of the errors a webhook post meets; none of them names the address.
std::string winhttp_error_text(DWORD code) {
    const char* text = nullptr;
    switch (code) {
    case ERROR_WINHTTP_TIMEOUT: text = "timed out"; break;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: text = "the server name could not be resolved"; break;
    case ERROR_WINHTTP_CANNOT_CONNECT: text = "the connection could not be made"; break;
    case ERROR_WINHTTP_CONNECTION_ERROR: text = "the connection was reset or closed"; break;
    case ERROR_WINHTTP_SECURE_FAILURE: text = "the server's TLS certificate or handshake was not accepted"; break;
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: text = "the server's answer is not valid HTTP"; break;
    case ERROR_WINHTTP_OPERATION_CANCELLED: text = "the request was cancelled"; break;
    default: break;
    }
    if (!text) return win32::error_text(code);
    return std::string(text) + " (error " + std::to_string(code) + ")";
}

std::string failure(const char* step, DWORD code) { return std::string(step) + ": " + winhttp_error_text(code); }

struct Target {
    std::wstring host;
    std::wstring path;
    INTERNET_PORT port = 0;
    bool secure = false;
};

// Splits an http:// or https:// address; anything else is refused.
bool crack_target(const std::string& url, Target& t, std::string& error) {
    const std::wstring wurl = win32::to_utf16(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (wurl.empty() || !WinHttpCrackUrl(wurl.c_str(), static_cast<DWORD>(wurl.size()), 0, &parts)) {
        error = "not a valid address";
        return false;
    }
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
        error = "not an http or https address";
        return false;
    }
    if (!parts.lpszHostName || parts.dwHostNameLength == 0) {
        error = "not a valid address";
        return false;
    }
    t.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    if (parts.lpszUrlPath) t.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    if (parts.lpszExtraInfo) t.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (t.path.empty()) t.path = L"/";
    t.port = parts.nPort;
    t.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    return true;
}

// The caller's budget, from the moment post_json was entered.
class Deadline {
public:
    explicit Deadline(double timeout_s)
        : budget_ms_(std::isfinite(timeout_s) && timeout_s > 0
                         ? static_cast<ULONGLONG>(std::min(timeout_s, 3600.0) * 1000)
                         : 1),
          end_(GetTickCount64() + budget_ms_),
          timeout_s_(timeout_s) {}
    DWORD budget_ms() const { return static_cast<DWORD>(budget_ms_); }
    DWORD remaining_ms() const {
        const ULONGLONG now = GetTickCount64();
        return now >= end_ ? 0 : static_cast<DWORD>(end_ - now);
    }
    // "the request timed out after 5 s " followed by what was still awaited.
    std::string expired_text(const char* awaiting) const {
        char secs[32];
        std::snprintf(secs, sizeof secs, "%g", std::isfinite(timeout_s_) && timeout_s_ > 0 ? timeout_s_ : 0.0);
        return std::string("the request timed out after ") + secs + " s " + awaiting;
    }

private:
    ULONGLONG budget_ms_;
    ULONGLONG end_;
    double timeout_s_;
};

// The three handles of one request; the request is closed first.
struct Handles {
    InternetHandle session;
    InternetHandle connection;
    InternetHandle request;
};

// Opens session, connection and request, with WinHTTP's own limits set to
// the whole budget (they only bound what the closed request still does).
bool open_request(const Target& t, const Deadline& deadline, Handles& h, std::string& error) {
    h.session.reset(WinHttpOpen(L"ZorvLauncher/1.9", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
    if (!h.session) {
        error = failure("WinHttpOpen", GetLastError());
        return false;
    }
    const int ms = static_cast<int>(deadline.budget_ms());
    WinHttpSetTimeouts(h.session.get(), ms, ms, ms, ms);
    DWORD wait_ms = deadline.budget_ms();
    WinHttpSetOption(h.session.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &wait_ms, sizeof wait_ms);

    h.connection.reset(WinHttpConnect(h.session.get(), t.host.c_str(), t.port, 0));
    if (!h.connection) {
        error = failure("WinHttpConnect", GetLastError());
        return false;
    }
    h.request.reset(WinHttpOpenRequest(h.connection.get(), L"POST", t.path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                       WINHTTP_DEFAULT_ACCEPT_TYPES, t.secure ? WINHTTP_FLAG_SECURE : 0));
    if (!h.request) {
        error = failure("WinHttpOpenRequest", GetLastError());
        return false;
    }
    WinHttpSetOption(h.request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &wait_ms, sizeof wait_ms);
    // No redirects: the body goes to the configured address or nowhere.
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    if (!WinHttpSetOption(h.request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy)) {
        DWORD off = WINHTTP_DISABLE_REDIRECTS;
        if (!WinHttpSetOption(h.request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &off, sizeof off)) {
            error = failure("WinHttpSetOption", GetLastError());
            return false;
        }
    }
    return true;
}

// Hands the request a reference to the exchange and routes its completions
// to it. From here on the request handle owns that reference.
bool attach(HINTERNET request, const ExchangeRef& ex, DWORD_PTR& context, std::string& error) {
    if (WinHttpSetStatusCallback(request, on_status,
                                 WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
                                 0) == WINHTTP_INVALID_STATUS_CALLBACK) {
        error = failure("WinHttpSetStatusCallback", GetLastError());
        return false;
    }
    auto* ref = new ExchangeRef(ex);
    context = reinterpret_cast<DWORD_PTR>(ref);
    if (!WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context)) {
        error = failure("WinHttpSetOption", GetLastError());
        delete ref;
        context = 0;
        return false;
    }
    return true;
}

enum class StepEnd { done, failed, timed_out };

// Starts one asynchronous step and waits for its end until the deadline.
template <typename Start>
StepEnd run_step(Exchange& ex, const Deadline& deadline, DWORD expected, Start start, DWORD& error) {
    {
        std::lock_guard<std::mutex> lock(ex.mu);
        ex.completed = 0;
        ex.error = 0;
    }
    if (!start()) {
        error = GetLastError();
        return StepEnd::failed;
    }
    if (WaitForSingleObject(ex.signal, deadline.remaining_ms()) != WAIT_OBJECT_0) return StepEnd::timed_out;
    std::lock_guard<std::mutex> lock(ex.mu);
    if (ex.completed == expected) return StepEnd::done;
    error = ex.completed == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR ? ex.error : ERROR_WINHTTP_INTERNAL_ERROR;
    return StepEnd::failed;
}

// The answer's Retry-After header, empty when it has none.
std::string retry_after_header(HINTERNET request) {
    wchar_t value[64];
    DWORD size = sizeof value;
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RETRY_AFTER, WINHTTP_HEADER_NAME_BY_INDEX, value, &size,
                             WINHTTP_NO_HEADER_INDEX))
        return {};
    return win32::to_utf8(std::wstring(value, size / sizeof(wchar_t)));
}

// Sends the request, waits for the answer's headers and reads its body to
// the end, keeping its head. Fills r; the handles are closed by the caller.
void exchange(HINTERNET request, Exchange& ex, DWORD_PTR context, const Deadline& deadline, HttpPostResult& r) {
    static const wchar_t kHeaders[] = L"Content-Type: application/json\r\n";
    const DWORD size = static_cast<DWORD>(ex.body.size());
    auto step = [&](const char* name, const char* awaiting, DWORD expected, auto start) {
        DWORD code = 0;
        StepEnd end = run_step(ex, deadline, expected, start, code);
        // Wine does some of the asynchronous work inside the call itself: a
        // step that ended after the deadline is late all the same.
        if (end == StepEnd::done && deadline.remaining_ms() == 0) end = StepEnd::timed_out;
        if (end == StepEnd::timed_out || (end == StepEnd::failed && code == ERROR_WINHTTP_TIMEOUT))
            r.error = deadline.expired_text(awaiting);
        else if (end == StepEnd::failed)
            r.error = failure(name, code);
        return end == StepEnd::done;
    };
    if (!step("WinHttpSendRequest", "without an answer", WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE, [&] {
            return WinHttpSendRequest(request, kHeaders, static_cast<DWORD>(-1L), ex.body.data(), size, size,
                                      context);
        }))
        return;
    if (!step("WinHttpReceiveResponse", "without an answer", WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE,
              [&] { return WinHttpReceiveResponse(request, nullptr); }))
        return;
    DWORD status = 0, status_size = sizeof status;
    const bool has_status =
        WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size, WINHTTP_NO_HEADER_INDEX);
    r.retry_after = retry_after_header(request);
    // Drain the answer's body, keeping its head: wait until some of it is there, then
    // read no more than is there (a read of more waits inside the call under
    // Wine, past any deadline, while a server trickles its body).
    while (true) {
        if (!step("WinHttpQueryDataAvailable", "before the whole answer arrived", WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE,
                  [&] { return WinHttpQueryDataAvailable(request, nullptr); }))
            return;
        DWORD available = 0;
        {
            std::lock_guard<std::mutex> lock(ex.mu);
            available = ex.bytes_available;
        }
        if (available == 0) break;
        const DWORD want = std::min<DWORD>(available, sizeof ex.buffer);
        if (!step("WinHttpReadData", "before the whole answer arrived", WINHTTP_CALLBACK_STATUS_READ_COMPLETE,
                  [&] { return WinHttpReadData(request, ex.buffer, want, nullptr); }))
            return;
        std::lock_guard<std::mutex> lock(ex.mu);
        const size_t got = std::min<size_t>(ex.bytes_read, sizeof ex.buffer);
        if (r.body_head.size() < kAnswerHeadBytes)
            r.body_head.append(ex.buffer, std::min(got, kAnswerHeadBytes - r.body_head.size()));
    }
    r.sent = true;
    r.status = has_status ? static_cast<long>(status) : 0;
}

}  // namespace

HttpPostResult post_json(const std::string& url, const std::string& body, double timeout_s) {
    HttpPostResult r;
    const Deadline deadline(timeout_s);
    Target target;
    if (!crack_target(url, target, r.error)) return r;
    if (body.size() > MAXDWORD) {
        r.error = "the body is too large";
        return r;
    }
    auto ex = std::make_shared<Exchange>();
    if (!ex->signal) {
        r.error = "CreateEvent: " + win32::error_text(GetLastError());
        return r;
    }
    ex->body = body;
    Handles h;
    DWORD_PTR context = 0;
    if (!open_request(target, deadline, h, r.error) || !attach(h.request.get(), ex, context, r.error)) return r;
    exchange(h.request.get(), *ex, context, deadline, r);
    return r;
}

}  // namespace zorv
