// post_json through WinHTTP.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cmath>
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
    HINTERNET get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

private:
    HINTERNET h_;
};

// The Windows error text of the last call (never the address).
std::string last_error(const char* what) { return std::string(what) + ": " + win32::error_text(GetLastError()); }

}  // namespace

HttpPostResult post_json(const std::string& url, const std::string& body, double timeout_s) {
    HttpPostResult r;
    try {
        std::wstring wurl = win32::to_utf16(url);
        URL_COMPONENTS parts{};
        parts.dwStructSize = sizeof parts;
        parts.dwSchemeLength = static_cast<DWORD>(-1);
        parts.dwHostNameLength = static_cast<DWORD>(-1);
        parts.dwUrlPathLength = static_cast<DWORD>(-1);
        parts.dwExtraInfoLength = static_cast<DWORD>(-1);
        if (!WinHttpCrackUrl(wurl.c_str(), static_cast<DWORD>(wurl.size()), 0, &parts)) {
            r.error = "not a valid address";
            return r;
        }
        if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
            r.error = "not an http or https address";
            return r;
        }
        const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
        std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
        if (parts.lpszExtraInfo) path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
        if (path.empty()) path = L"/";
        const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

        InternetHandle session(WinHttpOpen(L"ZorvLauncher/1.9", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                           WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
        if (!session) {
            r.error = last_error("WinHttpOpen");
            return r;
        }
        // One budget for every phase: the request as a whole is bounded by
        // about the time-out (name resolution is bounded separately by WinHTTP).
        const int ms = std::isfinite(timeout_s) && timeout_s > 0
                           ? static_cast<int>(std::min(timeout_s, 3600.0) * 1000)
                           : 1;
        WinHttpSetTimeouts(session.get(), ms, ms, ms, ms);

        InternetHandle connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
        if (!connection) {
            r.error = last_error("WinHttpConnect");
            return r;
        }
        InternetHandle request(WinHttpOpenRequest(connection.get(), L"POST", path.c_str(), nullptr,
                                                  WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                  secure ? WINHTTP_FLAG_SECURE : 0));
        if (!request) {
            r.error = last_error("WinHttpOpenRequest");
            return r;
        }
        // No redirects: the body goes to the configured address or nowhere.
        DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
        WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
        static const wchar_t kHeaders[] = L"Content-Type: application/json\r\n";
        if (!WinHttpSendRequest(request.get(), kHeaders, static_cast<DWORD>(-1L), const_cast<char*>(body.data()),
                                static_cast<DWORD>(body.size()), static_cast<DWORD>(body.size()), 0)) {
            r.error = last_error("WinHttpSendRequest");
            return r;
        }
        if (!WinHttpReceiveResponse(request.get(), nullptr)) {
            r.error = last_error("WinHttpReceiveResponse");
            return r;
        }
        DWORD status = 0, size = sizeof status;
        if (WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
            r.status = static_cast<long>(status);
        r.sent = true;
        // Drain and drop the answer so the connection closes cleanly.
        char buf[4096];
        DWORD got = 0;
        while (WinHttpReadData(request.get(), buf, sizeof buf, &got) && got > 0) {
        }
    } catch (...) {
        r.sent = false;
        r.error = "the request failed";
    }
    return r;
}

}  // namespace zorv
