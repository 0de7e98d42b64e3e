// A one-connection HTTP server on 127.0.0.1 (ports 18150-18199) that
// records the request and answers 204, or never answers.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace zorv::test {

// Binds and listens in the constructor, so a client can connect as soon as the object exists, and
// serves one connection on its own thread. That thread collects the request, stores it under the
// mutex and then replies or holds the connection open until the destructor sets stop_.
class TinyServer {
public:
    explicit TinyServer(bool answer) : answer_(answer) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // Takes the first port that can be bound; port_ stays 0 when none can.
        for (int p = 18150; p < 18200 && port_ == 0; ++p) {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(p));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) port_ = p;
        }
        ::listen(fd_, 4);
        thread_ = std::thread([this] { serve(); });
    }
    ~TinyServer() {
        // Set before the join, since a server that never answers loops until it sees the flag. The
        // shutdown after it lets a thread still blocked in accept() return on Linux.
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    int port() const { return port_; }
    // Empty until serve() has finished reading.
    std::string request() {
        std::lock_guard<std::mutex> lock(mu_);
        return request_;
    }

private:
    void serve() {
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        std::string got;
        char buf[4096];
        while (true) {
            size_t head_end = got.find("\r\n\r\n");
            if (head_end != std::string::npos) {
                size_t cl = got.find("Content-Length: ");
                // 16 is the length of "Content-Length: ", matched with exactly this case; without
                // the header the body counts as empty.
                size_t len = cl == std::string::npos ? 0 : std::stoul(got.substr(cl + 16));
                // The 4 is the blank line's "\r\n\r\n": with head_end 100 and a body of 20 bytes,
                // reading stops at 124 bytes.
                if (got.size() >= head_end + 4 + len) break;
            }
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            // When the client closes early or recv() fails, what has arrived so far is still
            // recorded.
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        {
            std::lock_guard<std::mutex> lock(mu_);
            request_ = got;
        }
        if (answer_) {
            const char reply[] = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";
            ::send(c, reply, sizeof reply - 1, 0);
        } else {
            while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::close(c);
    }

    bool answer_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mu_;
    std::string request_;
};

}  // namespace zorv::test
