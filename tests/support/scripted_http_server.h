// An HTTP server on 127.0.0.1 (a port the system picks) that answers its
// connections one after the other with the replies it was given, in order
// (the last one again when they run out), and records each request with the
// moment it arrived.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zorv::test {

class ScriptedHttpServer {
public:
    struct Request {
        std::string text;  // head and body
        std::chrono::steady_clock::time_point at;
        std::string body() const {
            const size_t end = text.find("\r\n\r\n");
            return end == std::string::npos ? std::string() : text.substr(end + 4);
        }
    };

    explicit ScriptedHttpServer(std::vector<std::string> replies) : replies_(std::move(replies)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 8) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedHttpServer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }
    std::string url(const std::string& path = "/api/webhooks/1/token") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::vector<Request> requests() {
        std::lock_guard<std::mutex> lock(mu_);
        return requests_;
    }

    // A reply with a status line, headers and a body.
    static std::string reply(int status, const std::string& headers = {}, const std::string& body = {}) {
        return "HTTP/1.1 " + std::to_string(status) + " X\r\n" + headers + "Content-Length: " +
               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

private:
    bool readable(int fd, int ms) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0;
    }
    void serve() {
        size_t n = 0;
        while (!stop_) {
            if (!readable(fd_, 20)) continue;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            Request r{read_request(c), std::chrono::steady_clock::now()};
            {
                std::lock_guard<std::mutex> lock(mu_);
                requests_.push_back(r);
            }
            const std::string& answer = replies_.empty() ? reply(204) : replies_[std::min(n++, replies_.size() - 1)];
            ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(c);
        }
    }
    std::string read_request(int c) {
        std::string got;
        char buf[4096];
        while (!stop_) {
            const size_t head_end = got.find("\r\n\r\n");
            if (head_end != std::string::npos) {
                const size_t cl = got.find("Content-Length: ");
                const size_t len = cl == std::string::npos ? 0 : std::stoul(got.substr(cl + 16));
                if (got.size() >= head_end + 4 + len) break;
            }
            if (!readable(c, 2000)) break;
            const ssize_t k = ::recv(c, buf, sizeof buf, 0);
            if (k <= 0) break;
            got.append(buf, static_cast<size_t>(k));
        }
        return got;
    }

    std::vector<std::string> replies_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mu_;
    std::vector<Request> requests_;
    std::thread thread_;
};

}  // namespace zorv::test
