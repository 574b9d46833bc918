/*
 * Runs a loopback HTTP server that parses requests off each connection, records and signals them,
 * and answers each from a per-path queue of scripted replies. onNewConnection gives each socket an
 * empty buffer in m_buffers. onReadyRead appends to that buffer and cuts complete requests from
 * it. answer takes the next reply for the request's path and closes the connection. The recorded
 * requests and the reply queues are shared by all connections, so a reply has to be scripted
 * before its request arrives.
 */
#include "scriptedhttpresponder.h"

#include <QJsonDocument>
#include <QTcpSocket>
#include <QTest>

namespace {

// Reason phrases for the statuses the tests use; any other status gets "Status". This is used only
// when the reply names no reason of its own.
QByteArray reasonFor(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 418:
        return "I'm a teapot";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

ScriptedHttpResponder::Reply
ScriptedHttpResponder::Reply::json(int status, const QJsonObject &object, const QByteArray &reason)
{
    return raw(status, "application/json", QJsonDocument(object).toJson(QJsonDocument::Compact),
               reason);
}

ScriptedHttpResponder::Reply ScriptedHttpResponder::Reply::raw(int status,
                                                               const QByteArray &contentType,
                                                               const QByteArray &body,
                                                               const QByteArray &reason)
{
    Reply reply;
    reply.status = status;
    // An empty reason falls back to reasonFor: raw(429, ...) gives "Too Many Requests".
    reply.reason = reason.isEmpty() ? reasonFor(status) : reason;
    reply.headers.append({"Content-Type", contentType});
    reply.body = body;
    return reply;
}

ScriptedHttpResponder::Reply ScriptedHttpResponder::Reply::noAnswer()
{
    Reply reply;
    // Status and headers are left at their defaults because answer returns before writing anything
    // for a silent reply.
    reply.silent = true;
    return reply;
}

QJsonObject ScriptedHttpResponder::Request::json() const
{
    // A body that is not a JSON object yields an empty object.
    return QJsonDocument::fromJson(body).object();
}

ScriptedHttpResponder::ScriptedHttpResponder(QObject *parent)
    : QObject(parent)
{
    // Paths with no scripted reply get this 404 until setDefaultReply replaces it.
    m_defaultReply = Reply::raw(404, "text/plain", "not scripted");
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedHttpResponder::onNewConnection);
}

bool ScriptedHttpResponder::listen()
{
    // Port 0 lets the system pick a free port; port() reads it back.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString ScriptedHttpResponder::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void ScriptedHttpResponder::script(const QByteArray &path, const Reply &reply)
{
    // Replies for one path queue in order, and each request to that path takes one.
    m_script[path].append(reply);
}

QList<ScriptedHttpResponder::Request>
ScriptedHttpResponder::requestsTo(const QByteArray &path) const
{
    QList<Request> found;
    for (const Request &request : m_requests) {
        if (request.path == path)
            found.append(request);
    }
    return found;
}

bool ScriptedHttpResponder::waitForRequests(int count, int timeoutMs)
{
    // qWaitFor runs the event loop, so the socket slots deliver requests during the wait.
    return QTest::qWaitFor([this, count] { return m_requests.size() >= count; }, timeoutMs);
}

void ScriptedHttpResponder::onNewConnection()
{
    // Drains every pending connection, since one newConnection signal can stand for several.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // Parenting to the responder deletes sockets still open when it goes; the disconnected
        // handler deletes the others sooner.
        socket->setParent(this);
        m_buffers.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

// Reads one request at a time from the connection: head up to the blank line, then as many
// body bytes as Content-Length says.
void ScriptedHttpResponder::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // Handles several requests arriving in one read; it returns when a head or body is incomplete,
    // leaving the bytes for the next readyRead.
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        Request request;
        // "GET /a?b=1 HTTP/1.1" gives method GET and target /a?b=1; path stops at the first '?',
        // giving /a.
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        request.path = request.target.left(
            request.target.indexOf('?') < 0 ? request.target.size() : request.target.indexOf('?'));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // Lines with no colon, or with one at the start, are dropped; a repeated header name
            // keeps its last value.
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        // A missing or non-numeric Content-Length counts as an empty body.
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        // Example: with the head ending at index 100 and a length of 5, the request is complete
        // once 109 bytes are buffered.
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);
        m_requests.append(request);
        emit requestReceived(request);
        answer(socket, request);
    }
}

void ScriptedHttpResponder::answer(QTcpSocket *socket, const Request &request)
{
    QList<Reply> &queue = m_script[request.path];
    // A scripted reply is consumed; the default reply never is and answers any number of requests.
    const Reply reply = queue.isEmpty() ? m_defaultReply : queue.takeFirst();
    if (reply.silent)
        return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reply.reason + "\r\n";
    for (const auto &header : reply.headers)
        out += header.first + ": " + header.second + "\r\n";
    // Content-Length always comes from the body, so a scripted header list should not add one.
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += reply.body;
    socket->write(out);
    // Each non-silent answer closes the connection, as its Connection header announces.
    socket->disconnectFromHost();
}
