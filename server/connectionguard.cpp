/*
 * Holds freshly accepted connections back from the workers until their request has arrived, and
 * bounds how long a worker may then spend on them. admit peeks at a socket on the calling worker
 * and either serves it at once, closes it, or registers it with the epoll set that the guard
 * thread watches in run. On each event, run peeks again and calls release, which hands ready
 * sockets to m_enqueue and closes those that hung up or passed their deadline. m_mutex guards
 * m_waiting, m_deadlines, m_watched and the three flags, which the workers and the guard thread
 * share. start must come first; stopAdmitting and then finish end it, and the destructor calls
 * both.
 */
#include "connectionguard.h"

#include "servicelog.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
#include <vector>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// shutdown ends the connection for the peer even while another descriptor still refers to the same
// socket, which close alone would not do.
void closeSocket(int socket)
{
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
}

// Only text is lowered, so prefix must already be lowercase: "Content-Length: 5" matches
// "content-length:".
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

} // namespace

ConnectionGuard::ConnectionGuard(std::chrono::milliseconds requestTimeout, bool tls, bool boundServing, Serve serve)
    : m_timeout(requestTimeout)
    , m_tls(tls)
    , m_boundServing(boundServing)
    , m_serve(std::move(serve))
{
}

ConnectionGuard::~ConnectionGuard()
{
    stopAdmitting();
    finish();
}

// Parses just enough of an HTTP/1.x request to tell whether a worker would read it without
// waiting. For example, "POST /x HTTP/1.1\r\nContent-Length: 5\r\n\r\nhel" has 3 of its 5 body
// bytes, so the answer stays false until 2 more arrive.
bool ConnectionGuard::requestIsIn(const char *data, size_t size, size_t maxBytes)
{
    if (size >= maxBytes)
        return true; // as much as a worker needs to go on; it reads the rest under the deadline
    const std::string_view text(data, size);
    const size_t headerEnd = text.find("\r\n\r\n");
    if (headerEnd == std::string_view::npos)
        return false;
    const size_t bodyStart = headerEnd + 4;
    size_t length = 0;
    // Header lines start after the request line; this search cannot fail, because headerEnd was
    // found.
    size_t line = text.find("\r\n") + 2;
    while (line < headerEnd) {
        const size_t next = text.find("\r\n", line);
        const std::string_view header = text.substr(line, next - line);
        if (startsWithNoCase(header, "content-length:")) {
            const std::string_view value = header.substr(15);
            // A repeated Content-Length starts the count again, so the last one decides.
            length = 0;
            // Spaces and tabs are skipped anywhere in the value, so "1 2" reads as 12.
            for (char c : value) {
                if (c >= '0' && c <= '9') {
                    length = length * 10 + size_t(c - '0');
                    // Checking after each digit keeps length at most maxBytes before the next
                    // multiply, so it cannot overflow: with 64 KiB, "9999999" stops at 99999, the
                    // fifth digit.
                    if (length > maxBytes)
                        return true; // the HTTP layer refuses it; no need to wait for it
                } else if (c != ' ' && c != '\t') {
                    return true; // malformed: the HTTP layer answers it
                }
            }
        } else if (startsWithNoCase(header, "transfer-encoding:")) {
            return true; // refused before its body is read (411): no need to wait for it
        } else if (startsWithNoCase(header, "expect:")) {
            return true; // the client waits for "100 Continue" before it sends the body
        }
        line = next + 2;
    }
    // Without Content-Length the length stays 0, and the header alone completes the request.
    return size - bodyStart >= length;
}

void ConnectionGuard::start(Enqueue enqueue)
{
    // Must run before any admit, which closes sockets while m_admitting is false. The eventfd is
    // in the epoll set from the start so that stopAdmitting and finish can interrupt epoll_wait.
    m_enqueue = std::move(enqueue);
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = m_wake;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &event);
    m_admitting = true;
    m_thread = std::thread([this] { run(); });
}

void ConnectionGuard::stopAdmitting()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Returns at once when start never ran or stopping already happened, so the destructor may
    // call it again.
    if (!m_thread.joinable() || !m_admitting)
        return;
    m_admitting = false;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
    // Blocks until the guard thread has emptied the waiting room; waiting releases m_mutex so that
    // run can take it.
    m_stopped.wait(lock, [this] { return m_waitingClosed; });
}

void ConnectionGuard::finish()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_thread.joinable())
            return;
        // Set under the lock, but the wake and join happen outside it, because run needs m_mutex
        // to see m_quit. After the join m_thread is not joinable, so a second call returns early.
        m_quit = true;
    }
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
    m_thread.join();
    ::close(m_epoll);
    ::close(m_wake);
}

// MSG_PEEK leaves the bytes in the socket for the worker's own read, and MSG_DONTWAIT keeps the
// caller from blocking.
ConnectionGuard::Readiness ConnectionGuard::readiness(int socket, char *buffer)
{
    // Under TLS the bytes say nothing before the handshake: whether any came is enough.
    const ssize_t n = ::recv(socket, buffer, m_tls ? 1 : kPeekBytes, MSG_PEEK | MSG_DONTWAIT);
    // Zero bytes from a peek means the peer closed the connection in order.
    if (n == 0)
        return Readiness::Gone;
    if (n < 0)
        return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? Readiness::Waiting : Readiness::Gone;
    if (m_tls)
        return Readiness::Ready;
    return requestIsIn(buffer, size_t(n), kPeekBytes) ? Readiness::Ready : Readiness::Waiting;
}

void ConnectionGuard::admit(int socket)
{
    // One buffer per accepting thread, not one allocation for every connection.
    thread_local std::vector<char> buffer(kPeekBytes);
    // The deadline counts from this call, so a waiting connection has m_timeout in all to complete
    // its request.
    const Clock::time_point deadline = Clock::now() + m_timeout;
    switch (readiness(socket, buffer.data())) {
    case Readiness::Ready:
        // Served on the calling thread, so admit returns only once m_serve is done.
        serveWatched(socket, deadline);
        return;
    case Readiness::Gone:
        closeSocket(socket);
        return;
    case Readiness::Waiting:
        break;
    }
    // The lock makes the m_admitting check and the registration one step against stopAdmitting, so
    // any socket added here is seen when run empties the waiting room.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_admitting) {
        closeSocket(socket);
        return;
    }
    epoll_event event{};
    // Edge-triggered: peeking never consumes the bytes, and each further arrival reports the
    // socket again.
    event.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
    event.data.fd = socket;
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, socket, &event) != 0) {
        closeSocket(socket);
        return;
    }
    m_waiting[socket] = deadline;
    m_deadlines.emplace(deadline, socket);
}

// The socket must be in m_waiting. Taking it out of epoll before the hand-off keeps the guard from
// peeking while a worker reads it, and the deadline carries over so the worker's bound counts from
// the same start.
void ConnectionGuard::release(int socket, Readiness readiness)
{
    const auto it = m_waiting.find(socket);
    const Clock::time_point deadline = it->second;
    m_deadlines.erase({deadline, socket});
    m_waiting.erase(it);
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, socket, nullptr);
    if (readiness == Readiness::Ready)
        m_enqueue([this, socket, deadline] { serveWatched(socket, deadline); });
    else
        closeSocket(socket);
}

// With m_boundServing the worker gets until deadline + m_timeout: with a 10 s timeout and admit at
// t, it has until t + 20 s. If dup fails, the connection is served without that bound.
void ConnectionGuard::serveWatched(int socket, Clock::time_point deadline)
{
    long ticket = -1;
    if (m_boundServing) {
        const int duplicate = ::dup(socket);
        if (duplicate >= 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            ticket = m_nextTicket++;
            m_watched[ticket] = {duplicate, deadline + m_timeout};
        }
    }
    m_serve(socket);
    // The duplicate is closed only after it leaves m_watched under the lock, so closeExpired never
    // shuts down a descriptor number that has already been freed.
    if (ticket >= 0) {
        int duplicate = -1;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto it = m_watched.find(ticket);
            duplicate = it->second.duplicate;
            m_watched.erase(it);
        }
        ::close(duplicate);
    }
}

void ConnectionGuard::closeExpired(Clock::time_point now)
{
    int dropped = 0;
    // release erases the first entry each time, so the loop walks the set in deadline order and
    // stops at the first deadline still ahead.
    while (!m_deadlines.empty() && m_deadlines.begin()->first <= now) {
        release(m_deadlines.begin()->second, Readiness::Gone);
        ++dropped;
    }
    // At most one connection per worker is watched: looking at each is cheap.
    for (auto &[ticket, watched] : m_watched) {
        if (watched.deadline <= now) {
            // The worker's reads and writes fail now; it closes the socket as usual.
            ::shutdown(watched.duplicate, SHUT_RDWR);
            // A socket already shut down is not shut down or counted again before its worker
            // removes it.
            watched.deadline = Clock::time_point::max();
            ++dropped;
        }
    }
    if (dropped > 0)
        qCDebug(lcCloud) << "closed" << dropped << "connections that did not send their request in time";
}

void ConnectionGuard::run()
{
    std::vector<char> buffer(kPeekBytes);
    epoll_event events[256];
    for (;;) {
        int waitMs = 250;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_quit)
                return;
            if (!m_deadlines.empty()) {
                const auto untilNext = m_deadlines.begin()->first - Clock::now();
                // The wait is capped at 250 ms. The +1 makes up for duration_cast truncating, so
                // the wait ends just after the next deadline: 3.4 ms left gives 4 ms.
                waitMs = std::min<long>(waitMs, std::chrono::duration_cast<std::chrono::milliseconds>(untilNext).count() + 1);
            }
            // A deadline already past gives a negative value; 0 makes epoll_wait return at once.
            waitMs = std::max(waitMs, 0);
        }
        const int n = ::epoll_wait(m_epoll, events, 256, waitMs);
        // Events are handled with the lock held, so no admit or stopAdmitting interleaves with
        // them.
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int i = 0; i < n; ++i) {
            const int socket = events[i].data.fd;
            if (socket == m_wake) {
                uint64_t count = 0;
                // Reading resets the eventfd counter; otherwise it would stay readable and wake
                // every wait.
                [[maybe_unused]] const ssize_t read = ::read(m_wake, &count, sizeof count);
                continue;
            }
            // An event can name a socket that already left the waiting room; only sockets still in
            // m_waiting are peeked at.
            if (m_waiting.count(socket) == 0)
                continue;
            const Readiness r = readiness(socket, buffer.data());
            if (r != Readiness::Waiting)
                release(socket, r);
        }
        if (!m_admitting && !m_waitingClosed) {
            // Stopping: a request that is in is still answered (the workers finish their
            // queue); the rest are closed.
            while (!m_waiting.empty()) {
                const int socket = m_waiting.begin()->first;
                release(socket, readiness(socket, buffer.data()));
            }
            // m_waitingClosed makes this happen only once, and the notification releases
            // stopAdmitting.
            m_waitingClosed = true;
            m_stopped.notify_all();
        }
        closeExpired(Clock::now());
    }
}
