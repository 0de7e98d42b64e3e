// HTTP servers of the Windows checks' own, on 127.0.0.1 at a port the system
// picks: one thread each, serving its connections one after the other with a
// behaviour the check gives (answer, stay silent, answer slowly, redirect,
// send a large body, hang up). Winsock only; every wait is a short poll, so
// a server always stops when it is destroyed, whatever its client does.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zorv::wine_checks {

class LocalHttpServer;

// One accepted connection, as the behaviour sees it.
class Peer {
public:
    Peer(SOCKET s, LocalHttpServer& server) : s_(s), server_(server) {}

    // Reads one request (its head and a Content-Length body) and records it
    // with the server. Stops early when the client goes quiet for 2 s, hangs
    // up or the server stops; gives what arrived.
    std::string read_request();
    // Sends all of bytes; false when the client went away or the server stops.
    bool send_all(const std::string& bytes);
    // Keeps the connection open, dropping what arrives, until the client
    // hangs up, the server stops or max_s seconds have passed.
    void hold(double max_s);
    // Waits ms milliseconds; false when the server stops meanwhile.
    bool pause(int ms);

private:
    SOCKET s_;
    LocalHttpServer& server_;
};

class LocalHttpServer {
public:
    using Behaviour = std::function<void(Peer&)>;

    explicit LocalHttpServer(Behaviour behaviour);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by path.
    std::string url(const std::string& path) const;
    int connections() const { return connections_; }
    // Each request read so far, as it arrived.
    std::vector<std::string> requests() const;

    bool stopping() const { return stop_; }
    void record(const std::string& request);

private:
    void serve();

    Behaviour behaviour_;
    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    std::atomic<int> connections_{0};
    std::atomic<bool> stop_{false};
    mutable std::mutex mu_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// A port on 127.0.0.1 that nothing listens on (bound once, then released).
int closed_port();

// The body of a request as read_request gave it: what follows the head.
std::string request_body(const std::string& request);
// The value of a header of a request head ("" when absent); the name is
// matched without regard to case.
std::string request_header(const std::string& request, const std::string& name);

}  // namespace zorv::wine_checks
