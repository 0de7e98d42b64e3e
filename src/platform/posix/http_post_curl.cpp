// post_json through libcurl, loaded on the first post: the program starts
// without libcurl and the libraries it pulls in (TLS, Kerberos, LDAP, SSH ...),
// for an alert that rarely fires. Only the header's types and constants are
// used at build time; the functions come from the shared library.
#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/http_post.h"
#include "platform/text.h"

namespace zorv {

namespace {

// The libcurl functions post_json calls.
struct Curl {
    CURLcode (*global_init)(long) = nullptr;
    CURL* (*easy_init)() = nullptr;
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easy_perform)(CURL*) = nullptr;
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
    const char* (*easy_strerror)(CURLcode) = nullptr;
    void (*easy_cleanup)(CURL*) = nullptr;
    curl_slist* (*slist_append)(curl_slist*, const char*) = nullptr;
    void (*slist_free_all)(curl_slist*) = nullptr;
};

template <class F>
bool bind(void* lib, const char* name, F& fn) {
    fn = reinterpret_cast<F>(::dlsym(lib, name));
    return fn != nullptr;
}

bool bind_all(void* lib, Curl& c) {
    return bind(lib, "curl_global_init", c.global_init) && bind(lib, "curl_easy_init", c.easy_init) &&
           bind(lib, "curl_easy_setopt", c.easy_setopt) && bind(lib, "curl_easy_perform", c.easy_perform) &&
           bind(lib, "curl_easy_getinfo", c.easy_getinfo) && bind(lib, "curl_easy_strerror", c.easy_strerror) &&
           bind(lib, "curl_easy_cleanup", c.easy_cleanup) && bind(lib, "curl_slist_append", c.slist_append) &&
           bind(lib, "curl_slist_free_all", c.slist_free_all);
}

// libcurl, loaded and initialised once (the library stays loaded); nullptr
// when it cannot be.
const Curl* curl_library() {
    static std::once_flag once;
    static Curl curl;
    static bool ok = false;
    std::call_once(once, [] {
        void* lib = nullptr;
        for (const char* name : {"libcurl.so.4", "libcurl.so"})
            if ((lib = ::dlopen(name, RTLD_NOW | RTLD_LOCAL))) break;
        ok = lib && bind_all(lib, curl) && curl.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    });
    return ok ? &curl : nullptr;
}

// The body's head is kept, the rest dropped as it arrives.
size_t keep_head(char* data, size_t size, size_t n, void* user) {
    auto* head = static_cast<std::string*>(user);
    const size_t bytes = size * n;
    if (head->size() < kAnswerHeadBytes) head->append(data, std::min(bytes, kAnswerHeadBytes - head->size()));
    return bytes;
}

// Keeps the value of the Retry-After header (the last one, of the final
// answer: curl hands over each answer's header lines in turn).
size_t keep_retry_after(char* data, size_t size, size_t n, void* user) {
    auto* value = static_cast<std::string*>(user);
    const size_t bytes = size * n;
    const std::string line(data, bytes);
    constexpr std::string_view kName = "retry-after:";
    if (line.starts_with("HTTP/")) value->clear();  // the status line of the next answer
    if (line.size() > kName.size() && to_lower(line.substr(0, kName.size())) == kName)
        *value = trim(line.substr(kName.size()));
    return bytes;
}

bool http_or_https(const std::string& url) {
    std::string head = url.substr(0, 8);
    std::transform(head.begin(), head.end(), head.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return head.starts_with("http://") || head.starts_with("https://");
}

// Only http and https, certificates and host names checked, no redirects,
// one time-out for connecting and for the whole request.
bool set_options(const Curl& c, CURL* h, const std::string& url, const std::string& body, curl_slist* headers,
                 long timeout_ms, HttpPostResult& r) {
    bool ok = c.easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK;
#if LIBCURL_VERSION_NUM >= 0x075500
    ok &= c.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
#else
    ok &= c.easy_setopt(h, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS)) == CURLE_OK;
#endif
    ok &= c.easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;  // safe on any thread
    ok &= c.easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms) == CURLE_OK;
    ok &= c.easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms) == CURLE_OK;
    ok &= c.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    ok &= c.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    ok &= c.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
    ok &= c.easy_setopt(h, CURLOPT_POST, 1L) == CURLE_OK;
    ok &= c.easy_setopt(h, CURLOPT_POSTFIELDS, body.data()) == CURLE_OK;
    ok &= c.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())) == CURLE_OK;
    ok &= c.easy_setopt(h, CURLOPT_HTTPHEADER, headers) == CURLE_OK;
    ok &= c.easy_setopt(h, CURLOPT_WRITEFUNCTION, keep_head) == CURLE_OK;
    ok &= c.easy_setopt(h, CURLOPT_WRITEDATA, static_cast<void*>(&r.body_head)) == CURLE_OK;
    ok &= c.easy_setopt(h, CURLOPT_HEADERFUNCTION, keep_retry_after) == CURLE_OK;
    ok &= c.easy_setopt(h, CURLOPT_HEADERDATA, static_cast<void*>(&r.retry_after)) == CURLE_OK;
    return ok;
}

HttpPostResult perform(const Curl& c, CURL* h, const std::string& url, const std::string& body, double timeout_s) {
    HttpPostResult r;
    curl_slist* headers = c.slist_append(nullptr, "Content-Type: application/json");
    const long timeout_ms =
        std::isfinite(timeout_s) && timeout_s > 0 ? static_cast<long>(std::min(timeout_s, 3600.0) * 1000) : 1;
    if (!set_options(c, h, url, body, headers, timeout_ms, r)) {
        r.error = "libcurl refused the request's settings";
    } else if (CURLcode code = c.easy_perform(h); code == CURLE_OK) {
        r.sent = true;
        c.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.status);
    } else {
        // curl's generic text for the code; the detailed error buffer can
        // name parts of the address.
        r.error = c.easy_strerror(code);
    }
    c.slist_free_all(headers);
    return r;
}

}  // namespace

HttpPostResult post_json(const std::string& url, const std::string& body, double timeout_s) {
    HttpPostResult r;
    if (!http_or_https(url)) {
        r.error = "not an http or https address";
        return r;
    }
    const Curl* c = curl_library();
    CURL* h = c ? c->easy_init() : nullptr;
    if (!h) {
        r.error = "libcurl could not be initialised";
        return r;
    }
    r = perform(*c, h, url, body, timeout_s);
    c->easy_cleanup(h);
    return r;
}

}  // namespace zorv
