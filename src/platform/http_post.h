// One HTTP POST of a JSON body: libcurl off Windows, WinHTTP on Windows.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace zorv {

// How much of an answer's body is kept (the rest is read and dropped).
inline constexpr size_t kAnswerHeadBytes = 16 * 1024;

struct HttpPostResult {
    bool sent = false;  // a response arrived (its status is not judged here)
    long status = 0;    // the HTTP status when sent
    // Why nothing arrived. Never holds the address: a webhook's address is a
    // secret.
    std::string error;
    std::string retry_after;  // the answer's Retry-After header as sent; empty when it had none
    std::string body_head;    // the first kAnswerHeadBytes of the answer's body
};

// POSTs body to url with "Content-Type: application/json" and gives up after
// timeout_s seconds in all, whatever the server does (the error then says
// the request timed out). Only http:// and https:// addresses; TLS
// certificates are always verified; redirects are not followed; the
// response body is read to its end, its head kept. Never throws.
HttpPostResult post_json(const std::string& url, const std::string& body, double timeout_s);

// The wait, in seconds, that an answer asks for before the next request: its
// Retry-After header in seconds (a fraction allowed), else the number
// "retry_after" of a JSON body (as Discord sends it with 429). Nothing when
// neither is there and readable; never negative.
std::optional<double> retry_after_s(const HttpPostResult& r);

}  // namespace zorv
