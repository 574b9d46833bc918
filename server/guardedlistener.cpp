#include "guardedlistener.h"

#include <sys/socket.h>

namespace {

// The serving object's own connection handling and its listening socket are internal to
// cpp-httplib; pointers to them, taken in explicit instantiations (where access is not
// checked), reach them. The call is virtual, so a TLS server runs its handshake first.
struct ProcessSocket
{
    using Type = bool (httplib::Server::*)(socket_t);
    friend Type member(ProcessSocket);
};
struct ListeningSocket
{
    using Type = std::atomic<socket_t> httplib::Server::*;
    friend Type member(ListeningSocket);
};
template <class Tag, typename Tag::Type Pointer>
struct Expose
{
    friend typename Tag::Type member(Tag) { return Pointer; }
};
template struct Expose<ProcessSocket, &httplib::Server::process_and_close_socket>;
template struct Expose<ListeningSocket, &httplib::Server::svr_sock_>;

// The serving object never listens itself, but answers a connection only while its listening
// socket is set (it ends kept-alive connections once that is gone); it gets the acceptor's.
void setListening(httplib::Server &server, socket_t socket)
{
    server.*member(ListeningSocket{}) = socket;
}

// Answers only while the workers run: the guard's hand-overs end before they stop.
class GuardedPool : public httplib::TaskQueue
{
public:
    GuardedPool(size_t threads, ConnectionGuard &guard) : m_pool(threads), m_guard(guard)
    {
        m_guard.start([this](std::function<void()> task) { m_pool.enqueue(std::move(task)); });
    }
    void enqueue(std::function<void()> fn) override { m_pool.enqueue(std::move(fn)); }
    void shutdown() override
    {
        m_guard.stopAdmitting();
        m_pool.shutdown();
        m_guard.finish();
    }

private:
    httplib::ThreadPool m_pool;
    ConnectionGuard &m_guard;
};

} // namespace

class GuardedListener::Acceptor : public httplib::Server
{
public:
    explicit Acceptor(ConnectionGuard &guard) : m_guard(guard) {}
    bool widenBacklog() { return ::listen(svr_sock_, SOMAXCONN) == 0; }
    socket_t listeningSocket() const { return svr_sock_; }

private:
    bool process_and_close_socket(socket_t sock) override
    {
        m_guard.admit(sock);
        return true;
    }
    ConnectionGuard &m_guard;
};

GuardedListener::GuardedListener(std::unique_ptr<httplib::Server> served, int threads, int requestTimeoutSeconds, bool tls,
                                 bool keepAlive)
    : m_served(std::move(served))
{
    httplib::Server *server = m_served.get();
    m_guard = std::make_unique<ConnectionGuard>(std::chrono::seconds(requestTimeoutSeconds), tls, !keepAlive,
                                                [server](int socket) { (server->*member(ProcessSocket{}))(socket); });
    m_acceptor = std::make_unique<Acceptor>(*m_guard);
    const size_t count = static_cast<size_t>(threads);
    ConnectionGuard *guard = m_guard.get();
    m_acceptor->new_task_queue = [count, guard] { return new GuardedPool(count, *guard); };
    m_acceptor->set_read_timeout(10);
    m_acceptor->set_write_timeout(10);
}

GuardedListener::~GuardedListener() = default;

int GuardedListener::bindToAnyPort(const std::string &host)
{
    return m_acceptor->bind_to_any_port(host);
}

bool GuardedListener::bindToPort(const std::string &host, int port)
{
    return m_acceptor->bind_to_port(host, port);
}

bool GuardedListener::widenBacklog()
{
    return m_acceptor->widenBacklog();
}

bool GuardedListener::listen()
{
    setListening(*m_served, m_acceptor->listeningSocket());
    const bool listened = m_acceptor->listen_after_bind();
    setListening(*m_served, INVALID_SOCKET);
    return listened;
}

void GuardedListener::stop()
{
    setListening(*m_served, INVALID_SOCKET);
    m_acceptor->stop();
}
