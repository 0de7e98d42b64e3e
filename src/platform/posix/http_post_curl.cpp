// post_json through libcurl.
#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/http_post.h"

namespace zorv {

namespace {

size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

bool global_init_ok() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok;
}

bool http_or_https(const std::string& url) {
    std::string head = url.substr(0, 8);
    std::transform(head.begin(), head.end(), head.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return head.starts_with("http://") || head.starts_with("https://");
}

}  // namespace

HttpPostResult post_json(const std::string& url, const std::string& body, double timeout_s) {
    HttpPostResult r;
    try {
        if (!http_or_https(url)) {
            r.error = "not an http or https address";
            return r;
        }
        if (!global_init_ok()) {
            r.error = "libcurl could not be initialised";
            return r;
        }
        CURL* curl = curl_easy_init();
        if (!curl) {
            r.error = "libcurl could not be initialised";
            return r;
        }
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
        const long timeout_ms =
            std::isfinite(timeout_s) && timeout_s > 0 ? static_cast<long>(std::min(timeout_s, 3600.0) * 1000) : 1;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
#if LIBCURL_VERSION_NUM >= 0x075500
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
#else
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS);
#endif
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // safe on any thread
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
        CURLcode code = curl_easy_perform(curl);
        if (code == CURLE_OK) {
            r.sent = true;
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
        } else {
            // curl's generic text for the code; the detailed error buffer can
            // name parts of the address.
            r.error = curl_easy_strerror(code);
        }
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
    } catch (...) {
        r.sent = false;
        r.error = "the request failed";
    }
    return r;
}

}  // namespace zorv
