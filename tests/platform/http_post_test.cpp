// post_json against a real HTTP server on 127.0.0.1 that the test runs.
#include <chrono>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "guard/guard_loop.h"
#include "platform/http_post.h"
#include "support/scripted_http_server.h"
#include "support/tiny_http_server.h"

namespace zorv {
namespace {

using test::TinyServer;

TEST(PostJson, TheServerGetsTheBodyAndTheHeader) {
    TinyServer server(true);
    ASSERT_NE(server.port(), 0);
    // Comes from the alert builder in guard_loop.h, so the request carries a body of the kind that
    // code makes.
    const std::string body = rl_kill_alert_body("alice", 2, {1}, "guard");
    HttpPostResult r = post_json("http://127.0.0.1:" + std::to_string(server.port()) + "/api/webhooks/1/tok", body, 5.0);
    EXPECT_TRUE(r.sent) << r.error;
    // 204 means success with no content, so a reply without a body has to count as sent.
    EXPECT_EQ(r.status, 204);
    const std::string req = server.request();
    EXPECT_TRUE(req.starts_with("POST /api/webhooks/1/tok HTTP/1.1\r\n")) << req;
    EXPECT_NE(req.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << req;
    // The blank line ends the headers. Matching from there to the end shows the body arrived
    // unchanged with nothing after it.
    EXPECT_TRUE(req.ends_with("\r\n\r\n" + body)) << req;
}

TEST(PostJson, AServerThatNeverAnswersCostsTheTimeOutAndNoFailure) {
    TinyServer server(false);
    ASSERT_NE(server.port(), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/api/webhooks/1/secret-token";
    auto t0 = std::chrono::steady_clock::now();
    HttpPostResult r = post_json(url, "{}", kWebhookTimeoutS);
    // Measured on the steady clock, which doesn't jump when the system time is set. The figure is
    // printed and not checked, so a slow machine can't fail the test.
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_FALSE(r.sent);
    EXPECT_EQ(r.error.find("secret-token"), std::string::npos);  // the address stays out of the error
    std::printf("a server that never answers: post_json returned after %.2f s\n", took);
}

// A 429's Retry-After header and JSON body come back with the status; only
// the head of a large body is kept.
TEST(PostJson, TheAnswersRetryAfterAndBodyHeadComeBack) {
    const std::string discord = R"({"message": "You are being rate limited.", "retry_after": 0.5, "global": false})";
    const std::string large(100000, 'z');
    test::ScriptedHttpServer server({test::ScriptedHttpServer::reply(429, "Retry-After: 1\r\n", discord),
                                     test::ScriptedHttpServer::reply(200, "", large)});
    HttpPostResult r = post_json(server.url(), "{}", 5.0);
    EXPECT_TRUE(r.sent) << r.error;
    EXPECT_EQ(r.status, 429);
    EXPECT_EQ(r.retry_after, "1");
    EXPECT_EQ(r.body_head, discord);
    r = post_json(server.url(), "{}", 5.0);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.retry_after, "");
    EXPECT_EQ(r.body_head, large.substr(0, kAnswerHeadBytes));
}

TEST(PostJson, OnlyWebAddresses) {
    // An empty string, two other schemes and an address with no scheme. Each has to come back as a
    // result with sent false, not as an exception.
    for (const char* url : {"", "file:///etc/passwd", "ftp://127.0.0.1/x", "127.0.0.1:1/x"}) {
        HttpPostResult r = post_json(url, "{}", 1.0);
        EXPECT_FALSE(r.sent) << url;
    }
}

}  // namespace
}  // namespace zorv
