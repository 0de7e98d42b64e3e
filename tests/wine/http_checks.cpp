// post_json (WinHTTP) against local servers: one that answers (the POST
// arrives whole, the status comes back), ones that fail (closed port, hang-up,
// TLS to a plain server, addresses that are not http or https), ones that
// redirect (not followed), ones that accept and then say nothing or trickle
// (the caller's 5 s hold for the whole request), and one that sends a large
// body (read to the end and dropped, in bounded memory).
#include "http_checks.h"

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "guard/guard_loop.h"
#include "local_http_server.h"
#include "platform/http_post.h"

namespace zorv::wine_checks {

namespace {

// Stands for a webhook's token: it must never show in an error.
const std::string kToken = "tok-Q7xsecret";

// The tests share this one path, so request_fault() can rebuild the expected request line and
// keeps_address_out() can look for its parts. The query string is in it too, so a POST that
// dropped "?wait=true" would fail the request line comparison.
std::string hook_path() { return "/api/webhooks/1234/" + kToken + "?wait=true"; }

// A body of several packets, with text beyond ASCII, quotes, backslashes and
// line breaks, all of which must arrive byte for byte.
std::string large_json_body() {
    std::string body = "{\"content\": \"\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A caf\xC3\xA9 \\\"q\\\" \\\\ \\n\", \"pad\": \"";
    // 200 * 1024 adds 204800 bytes of padding, too much for one packet, so a sender that stopped
    // after its first write would show up as a short body.
    body += std::string(200 * 1024, 'p');
    return body + "\"}";
}

struct Timed {
    HttpPostResult r;
    double took = 0;
};

// The steady clock keeps a change of the system time out of the figure; took covers all of
// post_json, from connecting to its return.
Timed timed_post(const std::string& url, const std::string& body, double timeout_s) {
    const auto t0 = std::chrono::steady_clock::now();
    Timed t;
    t.r = post_json(url, body, timeout_s);
    t.took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return t;
}

std::string seconds(double s) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f s", s);
    return b;
}

std::string described(const Timed& t) {
    return "sent " + std::to_string(t.r.sent) + ", status " + std::to_string(t.r.status) + ", error \"" + t.r.error +
           "\", after " + seconds(t.took);
}

// True when error gives away neither host, token, path nor port. Port 0 means there is no port to
// look for: searching for "0" would match any error code with a zero in it.
bool keeps_address_out(const std::string& error, int port) {
    return error.find("127.0.0.1") == std::string::npos && error.find(kToken) == std::string::npos &&
           error.find("webhooks") == std::string::npos &&
           (port == 0 || error.find(std::to_string(port)) == std::string::npos);
}

// Time-outs are told from other failures by these words alone, so the wording of post_json's
// errors is part of what these checks rely on.
bool says_timed_out(const std::string& error) { return error.find("timed out") != std::string::npos; }

// What a POST of body to hook_path() must look like on the server's side.
std::string request_fault(const std::vector<std::string>& requests, const std::string& body) {
    // Exactly one request is wanted: 0 means nothing arrived, and 2 would mean the POST was
    // repeated. An empty return means no fault.
    if (requests.size() != 1) return std::to_string(requests.size()) + " requests arrived";
    const std::string& req = requests[0];
    // rfind with position 0 can match only at the start, which makes this a prefix test on the
    // whole request line.
    if (req.rfind("POST " + hook_path() + " HTTP/1.1\r\n", 0) != 0) return "request line: " + req.substr(0, 120);
    if (request_header(req, "Content-Type") != "application/json")
        return "Content-Type \"" + request_header(req, "Content-Type") + "\"";
    // The length is in bytes, not characters: "jos\xC3\xA9" shows four letters but counts as 5.
    if (request_header(req, "Content-Length") != std::to_string(body.size()))
        return "Content-Length \"" + request_header(req, "Content-Length") + "\"";
    // Only the size is reported, as the body may be the 200 KiB one.
    if (request_body(req) != body) return "the body differs (" + std::to_string(request_body(req).size()) + " bytes)";
    return {};
}

LocalHttpServer::Behaviour answering(const std::string& reply) {
    // reply is captured by value because the returned function is used after this call has ended,
    // when a reference to the parameter would dangle.
    return [reply](Peer& p) {
        p.read_request();
        p.send_all(reply);
        p.hold(10);  // kept alive, as a real server keeps it
    };
}

void check_answers(CheckFn check) {
    struct Case {
        const char* what;
        std::string reply;
        long status;
        std::string body;
    };
    const std::string json = "{\"id\": \"1\", \"type\": 0}";
    // The three replies end in different ways: by having no body, by Content-Length, and by a
    // zero-length chunk. The 400 also shows that sent means an answer was received, not that the
    // server accepted the POST.
    const Case cases[] = {
        {"204 without a body", "HTTP/1.1 204 No Content\r\n\r\n", 204,
         rl_kill_alert_body("jos\xC3\xA9", 4242, {17, 4243}, "guard")},
        {"200 with a JSON body",
         "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(json.size()) +
             "\r\n\r\n" + json,
         200, large_json_body()},
        {"400 with a chunked body",
         "HTTP/1.1 400 Bad Request\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nnope.\r\n0\r\n\r\n", 400, "{}"},
    };
    for (const Case& c : cases) {
        // A new server for each case, so that requests() holds this case's POST alone and
        // request_fault() can insist on exactly one.
        LocalHttpServer server(answering(c.reply));
        const Timed t = timed_post(server.url(hook_path()), c.body, kWebhookTimeoutS);
        const std::string name = std::string("a server that answers ") + c.what;
        check(t.r.sent && t.r.status == c.status && t.r.error.empty(),
              name + ": status " + std::to_string(c.status) + " read back", described(t));
        const std::string fault = request_fault(server.requests(), c.body);
        check(fault.empty(), name + ": the POST arrives whole, as application/json", fault);
    }
}

// Discord's 429: the status, its Retry-After header and the head of its JSON
// body come back, and the wait is read from them.
void check_rate_limit(CheckFn check) {
    // The body says 0.75 and the header 7, so the result shows which of the two was read.
    const std::string body = R"({"message": "You are being rate limited.", "retry_after": 0.75, "global": false})";
    LocalHttpServer server(answering("HTTP/1.1 429 Too Many Requests\r\nRetry-After: 7\r\nContent-Type: "
                                     "application/json\r\nContent-Length: " +
                                     std::to_string(body.size()) + "\r\n\r\n" + body));
    const Timed t = timed_post(server.url(hook_path()), "{}", kWebhookTimeoutS);
    const std::optional<double> wait = retry_after_s(t.r);
    // With both present the header wins: "7" becomes 7.0. wait is tested before it is
    // dereferenced, as retry_after_s() may return nothing.
    check(t.r.sent && t.r.status == 429 && t.r.retry_after == "7" && t.r.body_head == body && wait && *wait == 7.0,
          "a 429's Retry-After and body come back", described(t) + ", Retry-After \"" + t.r.retry_after + "\"");
    // A copy of the same answer with the header blanked tests the fallback without a second
    // request. 0.75 is exact in binary, so comparing with == is sound.
    HttpPostResult no_header = t.r;
    no_header.retry_after.clear();
    const std::optional<double> from_body = retry_after_s(no_header);
    check(from_body && *from_body == 0.75, "without the header the wait is the body's retry_after", "");
}

void check_failures(CheckFn check) {
    const int closed = closed_port();
    Timed t = timed_post("http://127.0.0.1:" + std::to_string(closed) + hook_path(), "{}", kWebhookTimeoutS);
    // closed_port() giving 0 fails the check, since there was then no port to try.
    check(closed != 0 && !t.r.sent && !t.r.error.empty() && !says_timed_out(t.r.error) &&
              keeps_address_out(t.r.error, closed),
          "a closed port fails at once, without the address in the error", described(t));

    // The behaviour returns without sending anything. The server has read the request by then, yet
    // sent must still be false: a POST without an answer does not count as sent.
    LocalHttpServer hang_up([](Peer& p) { p.read_request(); });
    t = timed_post(hang_up.url(hook_path()), "{}", kWebhookTimeoutS);
    check(!t.r.sent && !t.r.error.empty() && !says_timed_out(t.r.error) &&
              keeps_address_out(t.r.error, hang_up.port()),
          "a server that hangs up without answering is a failure, not a time-out", described(t));

    LocalHttpServer plain(answering("HTTP/1.1 204 No Content\r\n\r\n"));
    // Built by hand to pair the https scheme with the port of a server that speaks plain HTTP.
    t = timed_post("https://127.0.0.1:" + std::to_string(plain.port()) + hook_path(), "{}", kWebhookTimeoutS);
    bool plain_post = false;
    // The server may record the bytes of a TLS handshake as a request; only one that begins with
    // POST means the message went out unencrypted.
    for (const std::string& req : plain.requests()) plain_post = plain_post || req.rfind("POST", 0) == 0;
    check(!t.r.sent && !plain_post && keeps_address_out(t.r.error, plain.port()),
          "https:// to a server without TLS sends nothing in the clear", described(t));

    // A live server behind most of the refused addresses: if one of them were tried after all, it
    // would be counted here instead of failing unnoticed.
    LocalHttpServer bystander(answering("HTTP/1.1 204 No Content\r\n\r\n"));
    const std::string at = "127.0.0.1:" + std::to_string(bystander.port());
    const std::vector<std::string> refused = {"ftp://" + at + "/x", "file:///C:/windows/win.ini", "", at + "/x",
                                              "http://", "gopher://" + at + "/x"};
    for (const std::string& url : refused) {
        t = timed_post(url, "{}", kWebhookTimeoutS);
        check(!t.r.sent && !t.r.error.empty(), "\"" + url + "\" is refused", described(t));
    }
    check(bystander.connections() == 0, "a refused address makes no connection",
          std::to_string(bystander.connections()) + " connections");
}

void check_redirects(CheckFn check) {
    // One target serves all five codes and would answer 204, so a followed redirect would show
    // twice: as the wrong status and as a connection counted after the loop.
    LocalHttpServer target(answering("HTTP/1.1 204 No Content\r\n\r\n"));
    for (int code : {301, 302, 303, 307, 308}) {
        const std::string reply = "HTTP/1.1 " + std::to_string(code) + " Moved\r\nLocation: " +
                                  target.url(hook_path()) + "\r\nContent-Length: 0\r\n\r\n";
        LocalHttpServer redirecting(answering(reply));
        const Timed t = timed_post(redirecting.url(hook_path()), "{\"a\": 1}", kWebhookTimeoutS);
        check(t.r.sent && t.r.status == code && request_fault(redirecting.requests(), "{\"a\": 1}").empty(),
              "a " + std::to_string(code) + " redirect is the result", described(t));
    }
    check(target.connections() == 0, "no redirect is followed",
          std::to_string(target.connections()) + " requests reached the redirect's target");
}

// Servers that accept the POST and then keep the caller waiting.
struct Stall {
    const char* what;
    LocalHttpServer::Behaviour behaviour;
};

// The silent server must stay first: finish() takes the front entry as the one that never answers.
std::vector<Stall> stalls() {
    return {
        {"a server that never answers", [](Peer& p) {
             p.read_request();
             p.hold(20);
         }},
        {"a server that trickles its headers", [](Peer& p) {
             p.read_request();
             if (!p.send_all("HTTP/1.1 200 OK\r\n")) return;
             // The blank line that ends the headers is never sent. Data keeps coming, so a limit
             // on each single read would not expire; only one on the whole request ends this. The
             // loop stops early once sending fails.
             for (int i = 0; i < 80 && p.send_all("X-Wait: 1\r\n"); ++i) p.pause(250);
         }},
        {"a server that trickles its body", [](Peer& p) {
             p.read_request();
             if (!p.send_all("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")) return;
             // At most 80 of the promised 100000 bytes are sent, so the body stays incomplete
             // however long the caller reads.
             for (int i = 0; i < 80 && p.send_all("x"); ++i) p.pause(250);
         }},
    };
}

// Every stall at once (each costs the whole budget), while other checks run.
class StallChecks {
public:
    // Starts a server and a posting thread for each stall and returns at once. finish() must be
    // called once before the object is destroyed, because destroying a std::thread that was not
    // joined ends the program.
    StallChecks() {
        for (Stall& s : stalls()) {
            auto run = std::make_unique<Run>();
            run->what = s.what;
            run->server = std::make_unique<LocalHttpServer>(std::move(s.behaviour));
            // The thread keeps this plain pointer. The Run stays at its heap address when the
            // unique_ptr moves into runs_ and when the vector grows.
            Run* r = run.get();
            r->thread = std::thread(
                [r] { r->result = timed_post(r->server->url(hook_path()), body(), kWebhookTimeoutS); });
            runs_.push_back(std::move(run));
        }
    }
    void finish(CheckFn check) {
        for (auto& r : runs_) {
            // Joining first makes result ready to read without a lock. The threads never call
            // check themselves, so it is used from the caller's thread only.
            r->thread.join();
            const Timed& t = r->result;
            check(t.took < 6.0 && !t.r.sent && says_timed_out(t.r.error) &&
                      keeps_address_out(t.r.error, r->server->port()),
                  r->what + ": post_json(url, body, 5) gives up after " + seconds(t.took) +
                      " (under 6 s), with a time-out",
                  described(t));
        }
        const std::string fault = request_fault(runs_.front()->server->requests(), body());
        check(fault.empty(), "a server that never answers got the whole POST first", fault);
    }

private:
    // Used both for sending and for comparing in finish(), so both calls must give the same bytes.
    static std::string body() { return rl_kill_alert_body("alice", 2, {1}, "guard"); }
    struct Run {
        std::string what;
        std::unique_ptr<LocalHttpServer> server;
        std::thread thread;
        Timed result;
    };
    std::vector<std::unique_ptr<Run>> runs_;
};

size_t memory_in_use() {
    PROCESS_MEMORY_COUNTERS_EX c{};
    c.cb = sizeof c;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&c), sizeof c))
        return 0;
    // The larger of the two is taken because private memory may be paged out of the working set,
    // while mapped pages may be missing from the private figure. 0 stands for a failed reading.
    return std::max<size_t>(c.WorkingSetSize, c.PrivateUsage);
}

void check_large_body(CheckFn check) {
    constexpr size_t kSize = 64u << 20;
    // Declared before the server, whose behaviour holds a reference to it, so that it is destroyed
    // after the server.
    std::atomic<bool> all_sent{false};
    LocalHttpServer server([&all_sent](Peer& p) {
        p.read_request();
        // The server runs in the measured process, so it sends one 1 MiB chunk 64 times rather
        // than building the 64 MiB itself, which would count as growth.
        const std::string chunk(1 << 20, 'z');
        bool ok = p.send_all("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                             std::to_string(kSize) + "\r\n\r\n");
        for (size_t sent = 0; ok && sent < kSize; sent += chunk.size()) ok = p.send_all(chunk);
        all_sent = ok;
        p.hold(10);
    });
    const size_t before = memory_in_use();
    std::atomic<size_t> peak{before};
    std::atomic<bool> done{false};
    std::thread sampler([&] {
        while (!done) {
            // Only this thread writes peak, so the separate load and store lose no update. A
            // failed reading gives 0 and leaves the peak as it was.
            peak = std::max(peak.load(), memory_in_use());
            Sleep(5);
        }
    });
    const Timed t = timed_post(server.url(hook_path()), "{}", 120);
    // The sampler must be stopped and joined before peak is read for the result and before the
    // locals it refers to go away.
    done = true;
    sampler.join();
    const double grew_mib = (static_cast<double>(peak) - static_cast<double>(before)) / (1 << 20);
    char figures[96];
    std::snprintf(figures, sizeof figures, "64 MiB read in %.2f s, memory grew by %.1f MiB", t.took, grew_mib);
    check(t.r.sent && t.r.status == 200 && all_sent, std::string("a large answer is read to the end (") + figures + ")",
          described(t) + ", all sent " + std::to_string(all_sent.load()));
    // Keeping the whole answer would add about 64 MiB, far above the limit of 16. A baseline of 0
    // means the first reading failed, so the growth would say nothing.
    check(before != 0 && grew_mib < 16, "a large answer is dropped as it arrives, in bounded memory", figures);
}

}  // namespace

void check_http_post(CheckFn check) {
    // The stalls start first, so their waiting overlaps the quick checks. They are finished before
    // check_large_body(), which measures the whole process and would otherwise count their threads
    // and servers coming and going.
    StallChecks stalled;
    check_answers(check);
    check_rate_limit(check);
    check_failures(check);
    check_redirects(check);
    stalled.finish(check);
    check_large_body(check);
}

}  // namespace zorv::wine_checks
