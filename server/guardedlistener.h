#pragma once

#include "connectionguard.h"

#include <httplib.h>

#include <memory>

// The service's HTTP front: one server object only listens and accepts, and hands every new
// connection to the ConnectionGuard instead of a worker; the guard passes connections whose
// request is in to the workers, which let the serving object (where every route is set up)
// answer them. See ConnectionGuard for why.
class GuardedListener
{
public:
    // served: the object with the routes, a plain or a TLS server; threads: worker threads.
    GuardedListener(std::unique_ptr<httplib::Server> served, int threads, int requestTimeoutSeconds, bool tls,
                    bool keepAlive);
    ~GuardedListener();


    int bindToAnyPort(const std::string &host);
    bool bindToPort(const std::string &host, int port);
    // cpp-httplib listens with a backlog of 5: a burst of consoles connecting at once overflows
    // it, and every dropped attempt costs its client a one-second retry.
    bool widenBacklog();
    // Serves until stop(); returns false when listening failed.
    bool listen();
    void stop();

private:
    class Acceptor;
    std::unique_ptr<httplib::Server> m_served;
    std::unique_ptr<ConnectionGuard> m_guard;
    std::unique_ptr<Acceptor> m_acceptor;
};
