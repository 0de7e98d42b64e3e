// One HTTP POST of a JSON body: libcurl off Windows, WinHTTP on Windows.
#pragma once

#include <string>

namespace zorv {

struct HttpPostResult {
    bool sent = false;  // a response arrived (its status is not judged here)
    long status = 0;    // the HTTP status when sent
    // Why nothing arrived. Never holds the address: a webhook's address is a
    // secret.
    std::string error;
};

// POSTs body to url with "Content-Type: application/json" and gives up after
// timeout_s seconds in all, whatever the server does (the error then says
// the request timed out). Only http:// and https:// addresses; TLS
// certificates are always verified; redirects are not followed; the
// response body is read and dropped. Never throws.
HttpPostResult post_json(const std::string& url, const std::string& body, double timeout_s);

}  // namespace zorv
