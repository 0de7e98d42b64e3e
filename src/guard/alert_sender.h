// Sending the guard's alerts to the webhook: one worker of their own posts
// them in the order they came, each try within the webhook's time-out, and
// an alert the webhook refuses for being too soon (429) is sent once more
// after the wait it asks for, when that is at most 30 s.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/http_post.h"

namespace zorv {

inline constexpr double kLongestRetryWaitS = 30.0;

using HttpPostFn = std::function<HttpPostResult(const std::string& url, const std::string& body, double timeout_s)>;
using WaitFn = std::function<void(double seconds)>;
using TraceFn = std::function<void(const std::string& line)>;

// What became of one alert: every try's answer, in order, and, when it did
// not reach the webhook, why (never the address).
struct AlertDelivery {
    std::vector<HttpPostResult> tries;
    bool delivered = false;  // a 2xx answer
    std::string why_not;
};

// One alert's tries: the post, and after a 429 whose wait (retry_after_s)
// is at most kLongestRetryWaitS, wait() for it and one more post.
AlertDelivery deliver_alert(const HttpPostFn& post, const WaitFn& wait, const std::string& url,
                            const std::string& body);

// The answer in words: "HTTP 204", "HTTP 429 (asks to wait 1.5 s)", or
// "failed: <error>".
std::string describe_answer(const HttpPostResult& r);

// The body of `--test-alert`: {"content": "Zorv Launcher test alert"}.
std::string test_alert_body();

// `--test-alert`: one post of the test alert to the webhook, and what came
// back ("Test alert: HTTP 204", "Test alert: failed: ..."); ok for a 2xx
// answer. The address is never part of the text.
struct TestAlertReport {
    bool ok = false;
    std::string text;
};
TestAlertReport send_test_alert(const std::string& webhook_url, const HttpPostFn& post);

// Alerts sent by a worker of their own, one after the other. A failure is
// a trace line (trace; by default standard error when ZORV_TRACE_LOG is
// set), never an exception.
class AlertSender {
public:
    // post and wait: post_json and a wait that stopping cuts short, unless
    // given (tests).
    explicit AlertSender(HttpPostFn post = {}, WaitFn wait = {}, TraceFn trace = {});
    // Stops: alerts still waiting are dropped; the worker is not waited
    // for (its try ends within the webhook's time-out).
    ~AlertSender();
    AlertSender(const AlertSender&) = delete;
    AlertSender& operator=(const AlertSender&) = delete;

    // Queues the alert and returns at once.
    void send(std::string url, std::string body);
    // Tests: true once every alert handed in has been dealt with, waiting
    // up to timeout_s.
    bool wait_idle(double timeout_s);

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace zorv
