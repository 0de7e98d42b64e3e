#include "guard/alert_sender.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/background.h"
#include "guard/guard_loop.h"

namespace zorv {

namespace {

bool is_2xx(const HttpPostResult& r) { return r.sent && r.status >= 200 && r.status < 300; }

std::string seconds_text(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", s);
    return buf;
}

void trace_to_stderr(const std::string& line) {
    static const bool traced = std::getenv("ZORV_TRACE_LOG") != nullptr;
    if (!traced) return;
    std::fputs(("alert: " + line + "\n").c_str(), stderr);
    std::fflush(stderr);
}

// Why a 429 is not followed by another try, or empty when it is.
std::string no_retry_reason(const std::optional<double>& wait) {
    if (!wait) return "the webhook answered 429 without saying how long to wait";
    if (*wait > kLongestRetryWaitS)
        return "the webhook answered 429 and asks to wait " + seconds_text(*wait) + " s (more than " +
               seconds_text(kLongestRetryWaitS) + " s)";
    return {};
}

std::string failure_reason(const HttpPostResult& r) { return "the webhook's answer: " + describe_answer(r); }

}  // namespace

AlertDelivery deliver_alert(const HttpPostFn& post, const WaitFn& wait, const std::string& url,
                            const std::string& body) {
    AlertDelivery d;
    d.tries.push_back(post(url, body, kWebhookTimeoutS));
    const HttpPostResult& first = d.tries.back();
    if (first.sent && first.status == 429) {
        const std::optional<double> asked = retry_after_s(first);
        d.why_not = no_retry_reason(asked);
        if (!d.why_not.empty()) return d;
        wait(*asked);
        d.tries.push_back(post(url, body, kWebhookTimeoutS));
        if (d.tries.back().sent && d.tries.back().status == 429) {
            d.why_not = "the webhook answered 429 again after the wait it asked for";
            return d;
        }
    }
    d.delivered = is_2xx(d.tries.back());
    if (!d.delivered) d.why_not = failure_reason(d.tries.back());
    return d;
}

std::string describe_answer(const HttpPostResult& r) {
    if (!r.sent) return "failed: " + (r.error.empty() ? std::string("no answer") : r.error);
    std::string text = "HTTP " + std::to_string(r.status);
    if (r.status == 429) {
        if (std::optional<double> s = retry_after_s(r)) text += " (asks to wait " + seconds_text(*s) + " s)";
    }
    return text;
}

std::string test_alert_body() { return nlohmann::json{{"content", "Zorv Launcher test alert"}}.dump(); }

TestAlertReport send_test_alert(const std::string& webhook_url, const HttpPostFn& post) {
    if (webhook_url.empty()) return {false, "Test alert: no webhook_url is set in zorv_settings.json"};
    const HttpPostResult r = (post ? post : HttpPostFn(post_json))(webhook_url, test_alert_body(), kWebhookTimeoutS);
    return {is_2xx(r), "Test alert: " + describe_answer(r)};
}

struct AlertSender::State {
    HttpPostFn post;
    WaitFn wait;
    TraceFn trace;
    std::mutex mu;
    std::condition_variable cv;
    std::deque<std::pair<std::string, std::string>> queue;  // url, body
    bool stopping = false;
    bool worker_running = false;
    unsigned busy = 0;  // queued or being sent
};

namespace {

using StateRef = std::shared_ptr<AlertSender::State>;

// The wait between tries, cut short when the sender stops.
void wait_unless_stopped(const StateRef& s, double seconds) {
    std::unique_lock<std::mutex> lock(s->mu);
    s->cv.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return s->stopping; });
}

void send_one(const StateRef& s, const std::string& url, const std::string& body) {
    const WaitFn wait = s->wait ? s->wait : WaitFn([s](double seconds) { wait_unless_stopped(s, seconds); });
    const AlertDelivery d = deliver_alert(s->post, wait, url, body);
    if (d.tries.size() > 1) s->trace("sent again after a 429: " + describe_answer(d.tries.back()));
    if (!d.delivered) s->trace("alert dropped: " + d.why_not);
}

void work(StateRef s) {
    while (true) {
        std::pair<std::string, std::string> next;
        {
            std::unique_lock<std::mutex> lock(s->mu);
            s->cv.wait(lock, [&] { return s->stopping || !s->queue.empty(); });
            if (s->stopping) return;
            next = std::move(s->queue.front());
            s->queue.pop_front();
        }
        // The worker's edge: what escapes one alert is that alert's trace line.
        try {
            send_one(s, next.first, next.second);
        } catch (...) {
            s->trace("alert dropped: " + current_exception_text());
        }
        std::lock_guard<std::mutex> lock(s->mu);
        --s->busy;
        s->cv.notify_all();
    }
}

}  // namespace

AlertSender::AlertSender(HttpPostFn post, WaitFn wait, TraceFn trace) : state_(std::make_shared<State>()) {
    state_->post = post ? std::move(post) : HttpPostFn(post_json);
    state_->wait = std::move(wait);
    state_->trace = trace ? std::move(trace) : TraceFn(trace_to_stderr);
}

AlertSender::~AlertSender() {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->stopping = true;
    state_->queue.clear();
    state_->cv.notify_all();
}

void AlertSender::send(std::string url, std::string body) {
    std::lock_guard<std::mutex> lock(state_->mu);
    if (state_->stopping) return;
    state_->queue.emplace_back(std::move(url), std::move(body));
    ++state_->busy;
    if (!state_->worker_running) {
        try {
            std::thread(work, state_).detach();  // the process never waits for it at exit
            state_->worker_running = true;
        } catch (const std::system_error& e) {
            state_->queue.pop_back();
            --state_->busy;
            state_->trace(std::string("alert dropped: no worker could be started: ") + e.what());
            return;
        }
    }
    state_->cv.notify_all();
}

bool AlertSender::wait_idle(double timeout_s) {
    std::unique_lock<std::mutex> lock(state_->mu);
    return state_->cv.wait_for(lock, std::chrono::duration<double>(timeout_s), [&] { return state_->busy == 0; });
}

}  // namespace zorv
