/*
 * Serves each accepted connection on one worker thread, request after request, until the peer
 * closes or goes quiet, the request limit is reached or the service stops. The connection loop
 * publishes its socket and the untouched headers in thread-local variables, and the static
 * accessors read those, so they mean something only on the thread that runs the handler. Blocking
 * waits are cut into short slices that look at a stop flag owned by the caller, so a stop is
 * noticed within about one slice.
 */
#include "loopback_http_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace qvtest {

namespace {

constexpr int kSliceMs = 20;           // how often blocked waits look at the stop flag
constexpr int kIoTimeoutMs = 10000;    // a peer that neither reads nor writes for this long is dropped
constexpr int kKeepAliveMs = 5000;
constexpr int kKeepAliveMaxRequests = 1000;

// -1 whenever this thread serves no connection; dropCurrentConnection() relies on that to do
// nothing then.
thread_local int t_socket = -1;
thread_local httplib::Headers t_headers;

// Polls for `events`, in short slices so that a stopping service is noticed.
bool waitFor(int sock, short events, int timeoutMs, const std::atomic<bool> &stopping)
{
    // The steady clock keeps a change of the system time from stretching or cutting the wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!stopping.load()) {
        pollfd p{sock, events, 0};
        int r = ::poll(&p, 1, kSliceMs);
        // poll() also returns above zero for a hang-up or socket error, so true means the next
        // recv() or send() will not block, not that it will succeed.
        if (r > 0)
            return true;
        // An interrupted poll is no failure: it falls through to the deadline check and tries
        // again.
        if (r < 0 && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
    }
    return false;
}

// Leaves ip and port as they were when the socket has no such address, for instance after the peer
// has gone.
void addressOf(int sock, bool peer, std::string &ip, int &port)
{
    sockaddr_storage addr{};
    socklen_t len = sizeof(addr);
    int r = peer ? ::getpeername(sock, reinterpret_cast<sockaddr *>(&addr), &len)
                 : ::getsockname(sock, reinterpret_cast<sockaddr *>(&addr), &len);
    if (r != 0)
        return;
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        auto *in = reinterpret_cast<sockaddr_in *>(&addr);
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text));
        port = ntohs(in->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        auto *in = reinterpret_cast<sockaddr_in6 *>(&addr);
        ::inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof(text));
        port = ntohs(in->sin6_port);
    }
    ip = text;
}

// Borrows the socket: it never closes it, which is left to process_and_close_socket().
class SocketStream : public httplib::Stream
{
public:
    SocketStream(int sock, const std::atomic<bool> &stopping) : m_sock(sock), m_stopping(stopping) {}

    bool is_readable() const override { return waitFor(m_sock, POLLIN, kIoTimeoutMs, m_stopping); }
    bool is_writable() const override { return waitFor(m_sock, POLLOUT, kIoTimeoutMs, m_stopping); }

    ssize_t read(char *ptr, size_t size) override
    {
        if (!is_readable())
            return -1;
        for (;;) {
            ssize_t n = ::recv(m_sock, ptr, size, 0);
            if (n < 0 && errno == EINTR)
                continue;
            return n;
        }
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        for (;;) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
            // SIGPIPE would end the whole process. The count may be less than size.
            ssize_t n = ::send(m_sock, ptr, size, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            return n;
        }
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override { addressOf(m_sock, true, ip, port); }
    void get_local_ip_and_port(std::string &ip, int &port) const override { addressOf(m_sock, false, ip, port); }
    socket_t socket() const override { return m_sock; }

private:
    int m_sock;
    const std::atomic<bool> &m_stopping;
};

} // namespace

LoopbackHttpServer::LoopbackHttpServer(const std::atomic<bool> &stopping) : m_stopping(stopping)
{
    // Delays and stalls hold a worker each; keep plenty of them.
    new_task_queue = [] { return new httplib::ThreadPool(64); };
    // The loop below serves this many requests per connection; say so in Keep-Alive.
    set_keep_alive_max_count(kKeepAliveMaxRequests);
    // The library takes seconds, the loop milliseconds: 5000 becomes 5.
    set_keep_alive_timeout(kKeepAliveMs / 1000);
}

int LoopbackHttpServer::currentSocket()
{
    return t_socket;
}

const httplib::Headers &LoopbackHttpServer::currentHeaders()
{
    return t_headers;
}

void LoopbackHttpServer::dropCurrentConnection()
{
    // Only shuts the socket down. The descriptor stays open until the connection loop closes it,
    // so its number cannot be reused while the handler still runs.
    if (t_socket >= 0)
        ::shutdown(t_socket, SHUT_RDWR);
}

bool LoopbackHttpServer::waitInterruptible(int ms) const
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!m_stopping.load()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return true;
        // The last sleep is cut to what is left: a 50 ms wait sleeps about 20, 20 and 10 ms.
        std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(kSliceMs)));
    }
    return false;
}

bool LoopbackHttpServer::process_and_close_socket(socket_t sock)
{
    SocketStream stream(sock, m_stopping);
    t_socket = sock;
    // Keep the headers as they came; take away what would make the library
    // rewrite the answer (range slicing, compression).
    auto setup = [](httplib::Request &req) {
        // Copied before the erasures below, so currentHeaders() still shows Accept-Encoding and
        // the multipart Content-Type with its boundary.
        t_headers = req.headers;
        req.ranges.clear();
        req.headers.erase("Accept-Encoding");
        // Multipart bodies are kept whole, as sent, instead of being parsed.
        if (req.get_header_value("Content-Type").rfind("multipart/", 0) == 0) {
            req.headers.erase("Content-Type");
            req.headers.emplace("Content-Type", "application/octet-stream");
        }
    };
    bool ok = false;
    for (int left = kKeepAliveMaxRequests; left > 0 && is_running() && !m_stopping.load(); --left) {
        if (!waitFor(sock, POLLIN, kKeepAliveMs, m_stopping))
            break;
        bool closed = false;
        // The last allowed request is passed as closing the connection.
        ok = process_request(stream, left == 1, closed, setup);
        if (!ok || closed)
            break;
    }
    // Pool threads are reused, so nothing of this connection may remain for the next one.
    t_socket = -1;
    t_headers.clear();
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

} // namespace qvtest
