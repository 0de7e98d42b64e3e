// Alerts against a local HTTP server of the test's own: a 429 followed by
// one more try after the wait the webhook asks for, the order of alerts, and
// what is dropped.
#include "guard/alert_sender.h"

#include <chrono>
#include <mutex>

#include <gtest/gtest.h>

#include "support/scripted_http_server.h"

namespace zorv {
namespace {

using test::ScriptedHttpServer;
using Lines = std::vector<std::string>;

// A trace that the test reads.
struct Trace {
    std::mutex mu;
    Lines lines;
    TraceFn fn() {
        return [this](const std::string& l) {
            std::lock_guard<std::mutex> lock(mu);
            lines.push_back(l);
        };
    }
};

double seconds_between(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

TEST(AlertSender, A429WithRetryAfterIsSentAgainOnceAfterTheWait) {
    ScriptedHttpServer server({ScriptedHttpServer::reply(429, "Retry-After: 1\r\n"), ScriptedHttpServer::reply(204)});
    Trace trace;
    AlertSender sender({}, {}, trace.fn());
    sender.send(server.url(), "{\"content\": \"one\"}");
    ASSERT_TRUE(sender.wait_idle(20));
    const auto got = server.requests();
    ASSERT_EQ(got.size(), 2u) << "the first try and one more";
    EXPECT_EQ(got[0].body(), "{\"content\": \"one\"}");
    EXPECT_EQ(got[1].body(), got[0].body());
    EXPECT_GE(seconds_between(got[0].at, got[1].at), 0.95) << "after the second Discord asked for";
    EXPECT_EQ(trace.lines, (Lines{"sent again after a 429: HTTP 204"}));
}

// Discord's JSON body says it too; the header wins when both are there.
TEST(AlertSender, TheWaitComesFromTheHeaderElseTheBody) {
    const struct {
        const char* what;
        HttpPostResult r;
        std::optional<double> wait;
    } cases[] = {
        {"header", {true, 429, "", "2", ""}, 2.0},
        {"fraction", {true, 429, "", " 0.25 ", ""}, 0.25},
        {"body", {true, 429, "", "", R"({"message": "You are being rate limited.", "retry_after": 0.6, "global": false})"}, 0.6},
        {"header before body", {true, 429, "", "3", R"({"retry_after": 9})"}, 3.0},
        {"a date is not read", {true, 429, "", "Wed, 21 Oct 2026 07:28:00 GMT", R"({"retry_after": 1.5})"}, 1.5},
        {"neither", {true, 429, "", "", "slow down"}, std::nullopt},
        {"negative", {true, 429, "", "-1", R"({"retry_after": -2})"}, std::nullopt},
        {"a string in the body", {true, 429, "", "", R"({"retry_after": "1"})"}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(retry_after_s(c.r), c.wait) << c.what;
}

TEST(AlertSender, WhatIsNotSentAgain) {
    const struct {
        const char* what;
        std::vector<HttpPostResult> answers;
        size_t tries;
        bool delivered;
        std::string why;
    } cases[] = {
        {"a wait longer than 30 s", {{true, 429, "", "31", ""}}, 1, false,
         "the webhook answered 429 and asks to wait 31 s (more than 30 s)"},
        {"no wait given", {{true, 429, "", "", ""}}, 1, false,
         "the webhook answered 429 without saying how long to wait"},
        {"429 again", {{true, 429, "", "0", ""}, {true, 429, "", "0", ""}}, 2, false,
         "the webhook answered 429 again after the wait it asked for"},
        {"30 s is waited for", {{true, 429, "", "30", ""}, {true, 204, "", "", ""}}, 2, true, ""},
        {"another refusal", {{true, 500, "", "1", ""}}, 1, false, "the webhook's answer: HTTP 500"},
        {"no answer", {{false, 0, "timed out", "", ""}}, 1, false, "the webhook's answer: failed: timed out"},
        {"delivered", {{true, 200, "", "", ""}}, 1, true, ""},
    };
    for (const auto& c : cases) {
        size_t calls = 0;
        std::vector<double> waits, timeouts;
        HttpPostFn post = [&](const std::string&, const std::string&, double t) {
            timeouts.push_back(t);
            return c.answers.at(std::min(calls++, c.answers.size() - 1));
        };
        const AlertDelivery d = deliver_alert(post, [&](double s) { waits.push_back(s); }, "http://x/", "{}");
        EXPECT_EQ(d.tries.size(), c.tries) << c.what;
        EXPECT_EQ(d.delivered, c.delivered) << c.what;
        EXPECT_EQ(d.why_not, c.why) << c.what;
        EXPECT_EQ(waits.size(), c.tries - 1) << c.what;
        for (double t : timeouts) EXPECT_EQ(t, 5.0) << c.what << ": each try within the 5 s";
    }
}

// One worker sends them in the order they came, the second waiting while
// the first waits out its 429.
TEST(AlertSender, AlertsGoOutInTheOrderTheyCame) {
    ScriptedHttpServer server(
        {ScriptedHttpServer::reply(429, "", R"({"retry_after": 0.3})"), ScriptedHttpServer::reply(204)});
    Trace trace;
    AlertSender sender({}, {}, trace.fn());
    for (const char* body : {"{\"n\": 1}", "{\"n\": 2}", "{\"n\": 3}"}) sender.send(server.url(), body);
    ASSERT_TRUE(sender.wait_idle(20));
    Lines bodies;
    for (const auto& r : server.requests()) bodies.push_back(r.body());
    EXPECT_EQ(bodies, (Lines{"{\"n\": 1}", "{\"n\": 1}", "{\"n\": 2}", "{\"n\": 3}"}));
}

TEST(AlertSender, ADroppedAlertLeavesATraceLineWithoutTheAddress) {
    ScriptedHttpServer server({ScriptedHttpServer::reply(429, "Retry-After: 45\r\n")});
    Trace trace;
    AlertSender sender({}, {}, trace.fn());
    sender.send(server.url("/api/webhooks/77/s3cret"), "{}");
    ASSERT_TRUE(sender.wait_idle(20));
    EXPECT_EQ(server.requests().size(), 1u);
    ASSERT_EQ(trace.lines.size(), 1u);
    EXPECT_EQ(trace.lines[0], "alert dropped: the webhook answered 429 and asks to wait 45 s (more than 30 s)");
}

TEST(TestAlert, PostsTheTestMessageAndSaysWhatCameBack) {
    ScriptedHttpServer server({ScriptedHttpServer::reply(204)});
    TestAlertReport r = send_test_alert(server.url(), {});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.text, "Test alert: HTTP 204");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].body(), R"({"content":"Zorv Launcher test alert"})");

    ScriptedHttpServer limited({ScriptedHttpServer::reply(429, "Retry-After: 3\r\n")});
    r = send_test_alert(limited.url(), {});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "Test alert: HTTP 429 (asks to wait 3 s)");
    EXPECT_EQ(limited.requests().size(), 1u) << "the test alert is tried once";

    r = send_test_alert("", {});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "Test alert: no webhook_url is set in zorv_settings.json");
}

}  // namespace
}  // namespace zorv
