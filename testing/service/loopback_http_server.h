#pragma once
// cpp-httplib's server with its connection loop replaced, so that a handler
// can reach the socket of the request it serves (to close it without an
// answer), sees the request headers exactly as they came, and gets no
// automatic range slicing or compression: the service decides those itself.
#include <httplib.h>

#include <atomic>
#include <functional>

namespace qvtest {

class LoopbackHttpServer : public httplib::Server
{
public:
    explicit LoopbackHttpServer(const std::atomic<bool> &stopping);

    // Valid inside a handler, on the thread that runs it.
    static int currentSocket();
    static const httplib::Headers &currentHeaders();

    // Closes the connection of the request being handled; nothing more is sent.
    static void dropCurrentConnection();

    // Waits up to ms, waking early when the service stops. Returns false when stopping.
    bool waitInterruptible(int ms) const;

private:
    bool process_and_close_socket(socket_t sock) override;

    const std::atomic<bool> &m_stopping;
};

} // namespace qvtest
