#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

// Keeps idle and slow clients from holding the worker threads.
//
// The HTTP layer gives every accepted connection to a worker thread, which then waits for the
// request: a few hundred idle connections, or a few dozen clients trickling a byte now and
// then, would hold the whole pool while others wait. Here a fresh connection waits in a
// waiting room (one epoll thread) until its request is in: the whole header and the body as
// far as Content-Length says, or the first 64 KiB of it. Only then does a worker take it. A
// connection whose request is not in within the request time-out from connecting is closed.
// Once a worker has it, a deadline still bounds reading the rest of a large body and answering
// it, by shutting the socket down when it passes.
//
// TLS connections cannot be read before the handshake: they wait only for their first bytes.
class ConnectionGuard
{
public:
    using Clock = std::chrono::steady_clock;
    using Enqueue = std::function<void(std::function<void()>)>;
    using Serve = std::function<void(int socket)>;

    // serve: what a worker does with a connection whose request is in (it closes the socket).
    // boundServing: the deadline also bounds the worker's part (off with keep-alive, where a
    // connection may rightly carry many requests).
    ConnectionGuard(std::chrono::milliseconds requestTimeout, bool tls, bool boundServing, Serve serve);
    ~ConnectionGuard();
    ConnectionGuard(const ConnectionGuard &) = delete;
    ConnectionGuard &operator=(const ConnectionGuard &) = delete;

    // Where connections whose request is in are handed to; starts the waiting room.
    void start(Enqueue enqueue);
    // Closes every waiting connection and stops handing any over; connections that arrive
    // afterwards are closed at once. Called before the workers stop.
    void stopAdmitting();
    // Ends the guard's thread; called once the workers have stopped.
    void finish();

    // In a worker, for a connection just accepted: serves it now when its request is already
    // in, else leaves it in the waiting room and returns at once.
    void admit(int socket);

    // Whether a request (header and body, or the first maxBytes of it) is complete in data.
    static bool requestIsIn(const char *data, size_t size, size_t maxBytes);

    static constexpr size_t kPeekBytes = 64 * 1024;

private:
    enum class Readiness { Waiting, Ready, Gone };
    struct Watched
    {
        int duplicate; // keeps the socket's number from being reused while it is watched
        Clock::time_point deadline;
    };

    Readiness readiness(int socket, char *buffer);
    void run();
    void serveWatched(int socket, Clock::time_point deadline);
    // Takes a socket out of the waiting room (m_mutex held): a request that is in (Ready) goes
    // to a worker, any other connection is closed.
    void release(int socket, Readiness readiness);
    void closeExpired(Clock::time_point now);

    const std::chrono::milliseconds m_timeout;
    const bool m_tls;
    const bool m_boundServing;
    const Serve m_serve;
    Enqueue m_enqueue;
    int m_epoll = -1;
    int m_wake = -1; // eventfd that ends epoll_wait when stopping
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_admitting = false;
    bool m_waitingClosed = false;
    bool m_quit = false;
    // Waiting sockets, and the same by when they must have sent their request: the guard
    // finds the next deadline and the expired connections without looking at the others.
    std::unordered_map<int, Clock::time_point> m_waiting;
    std::set<std::pair<Clock::time_point, int>> m_deadlines;
    std::unordered_map<long, Watched> m_watched;  // ticket -> socket in a worker
    long m_nextTicket = 0;
};
