/*
 * Runs a small scripted HTTP server on the loopback address, for checks that need a peer with
 * exact behaviour. One thread accepts connections and hands each in turn, as a Peer, to the
 * behaviour given at construction; the connection is closed when that returns. Requests read by a
 * Peer go into a list shared with the checking thread under a mutex. Socket waits are cut into
 * steps of at most 50 ms so that the stop flag is noticed quickly and the destructor can join the
 * thread.
 */
#include "local_http_server.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace zorv::wine_checks {

namespace {

using Clock = std::chrono::steady_clock;

// Changes ASCII letters only and keeps the length, so an offset found in the lowered copy also
// fits the original, as request_header needs.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return s;
}

// Waits up to 50 ms for the socket to become readable (or writable).
bool ready(SOCKET s, bool for_write) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval tv{0, 50 * 1000};
    // Winsock ignores the first argument. An error returns a negative value and so counts as not
    // ready, like a time-out.
    return select(0, for_write ? nullptr : &set, for_write ? &set : nullptr, nullptr, &tv) > 0;
}

bool would_block() { return WSAGetLastError() == WSAEWOULDBLOCK; }

struct WinsockUser {
    WinsockUser() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~WinsockUser() { WSACleanup(); }
};

// The local static starts Winsock once, on first use, even when threads race to it, and cleans up
// at program exit.
void use_winsock() { static WinsockUser user; }

SOCKET bound_loopback_socket(int& port) {
    use_winsock();
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return s;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname then reads back.
    a.sin_port = 0;
    int len = sizeof a;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    port = ntohs(a.sin_port);
    return s;
}

// The length the head announces, or 0.
size_t announced_length(const std::string& head) {
    const std::string v = request_header(head, "Content-Length");
    return v.empty() ? 0 : static_cast<size_t>(std::strtoull(v.c_str(), nullptr, 10));
}

}  // namespace

// Reads until the head and its announced body are in, the peer closes, the server stops, or 2 s
// pass without new bytes. Whatever came is recorded, even if incomplete or empty.
std::string Peer::read_request() {
    std::string got;
    char buf[16384];
    auto last = Clock::now();
    while (!server_.stopping() && Clock::now() - last < std::chrono::seconds(2)) {
        const size_t head_end = got.find("\r\n\r\n");
        // For example, a head ending at offset 100 with Content-Length 2 is complete at 106 bytes.
        if (head_end != std::string::npos && got.size() >= head_end + 4 + announced_length(got.substr(0, head_end + 2)))
            break;
        if (!ready(s_, false)) continue;
        const int n = recv(s_, buf, sizeof buf, 0);
        if (n < 0 && would_block()) continue;
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
        last = Clock::now();
    }
    server_.record(got);
    return got;
}

bool Peer::send_all(const std::string& bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
        if (server_.stopping()) return false;
        if (!ready(s_, true)) continue;
        // The cap keeps the length within int; send may take less, so off advances by what it
        // took.
        const int chunk = static_cast<int>(std::min<size_t>(bytes.size() - off, 65536));
        const int n = send(s_, bytes.data() + off, chunk, 0);
        if (n < 0 && would_block()) continue;
        if (n <= 0) return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

// Input is read and thrown away, as this is how the client's closing is noticed before the time is
// up.
void Peer::hold(double max_s) {
    const auto until = Clock::now() + std::chrono::milliseconds(static_cast<long long>(max_s * 1000));
    char buf[4096];
    while (!server_.stopping() && Clock::now() < until) {
        if (!ready(s_, false)) continue;
        const int n = recv(s_, buf, sizeof buf, 0);
        if (n < 0 && would_block()) continue;
        if (n <= 0) return;
    }
}

bool Peer::pause(int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
        if (server_.stopping()) return false;
        Sleep(10);
    }
    return !server_.stopping();
}

LocalHttpServer::LocalHttpServer(Behaviour behaviour) : behaviour_(std::move(behaviour)) {
    listener_ = bound_loopback_socket(port_);
    // On failure no thread starts and port_ is 0; the destructor copes with both.
    if (listener_ == INVALID_SOCKET || listen(listener_, 8) != 0) {
        port_ = 0;
        return;
    }
    thread_ = std::thread([this] { serve(); });
}

LocalHttpServer::~LocalHttpServer() {
    stop_ = true;
    // The thread uses listener_, so it must have ended before the socket is closed.
    if (thread_.joinable()) thread_.join();
    if (listener_ != INVALID_SOCKET) closesocket(listener_);
}

std::string LocalHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LocalHttpServer::requests() const {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
}

void LocalHttpServer::record(const std::string& request) {
    std::lock_guard<std::mutex> lock(mu_);
    requests_.push_back(request);
}

void LocalHttpServer::serve() {
    while (!stop_) {
        if (!ready(listener_, false)) continue;
        SOCKET c = accept(listener_, nullptr, nullptr);
        if (c == INVALID_SOCKET) continue;
        ++connections_;
        u_long non_blocking = 1;
        // Non-blocking, so that a recv or send after a misleading select returns instead of
        // hanging past the stop flag.
        ioctlsocket(c, FIONBIO, &non_blocking);
        Peer peer(c, *this);
        behaviour_(peer);
        shutdown(c, SD_BOTH);
        closesocket(c);
    }
}

int closed_port() {
    int port = 0;
    SOCKET s = bound_loopback_socket(port);
    if (s == INVALID_SOCKET) return 0;
    closesocket(s);
    return port;
}

std::string request_body(const std::string& request) {
    const size_t head_end = request.find("\r\n\r\n");
    return head_end == std::string::npos ? std::string() : request.substr(head_end + 4);
}

std::string request_header(const std::string& request, const std::string& name) {
    const size_t head_end = request.find("\r\n\r\n");
    const std::string head = lower(head_end == std::string::npos ? request : request.substr(0, head_end + 2));
    // The leading line break and the colon make this match a whole header name, not the tail of a
    // longer one.
    const size_t at = head.find("\r\n" + lower(name) + ":");
    if (at == std::string::npos) return {};
    // The 3 skips that line break and the colon: a match at 20 for "Host" puts the value at 27,
    // before spaces are skipped.
    size_t from = at + 3 + name.size();
    const size_t to = head.find("\r\n", from);
    while (from < to && request[from] == ' ') ++from;
    return request.substr(from, to - from);
}

}  // namespace zorv::wine_checks
