/*
 * Builds raw HTTP/1.1 request bytes and exchanges them over one loopback TCP connection, reading
 * until the peer stops sending or the deadline passes. The answer is then split into status, head,
 * body and, when the body parses as a JSON object, that object. rawHttpRequest only formats bytes.
 * rawHttpExchange owns the socket and a single deadline that bounds the connect and the reads
 * together.
 */
#include "rawhttpexchange.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QList>
#include <QTcpSocket>

QByteArray rawHttpRequest(const QByteArray &method, const QByteArray &target, const QByteArray &body,
                          const QList<QByteArray> &extraHeaders)
{
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    // POST and PUT get both headers even with an empty body, so a bodiless POST still says
    // "Content-Length: 0".
    if (!body.isEmpty() || method == "POST" || method == "PUT")
        request += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    for (const QByteArray &line : extraHeaders)
        request += line + "\r\n";
    return request + "\r\n" + body;
}

RawHttpReply rawHttpExchange(quint16 port, const QByteArray &request, int timeoutMs, const QHostAddress &source)
{
    RawHttpReply reply;
    QElapsedTimer clock;
    clock.start();
    QDeadlineTimer deadline(timeoutMs);
    QTcpSocket socket;
    if (source != QHostAddress(QHostAddress::LocalHost) && !socket.bind(source))
        return reply;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return reply;
    socket.write(request);
    QByteArray data;
    // The service closes the connection after answering (the request asked it to); a write
    // error on a refused oversize request still leaves its answer to read.
    while (!deadline.hasExpired()) {
        // The wait is kept at one millisecond or more; the loop ends when nothing arrives in the
        // remaining time, which is also how a closed connection ends it.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        data += socket.readAll();
    }
    // Collects bytes that arrived after the last wait or while the deadline ran out.
    data += socket.readAll();
    reply.elapsedMs = clock.elapsed();
    const qsizetype split = data.indexOf("\r\n\r\n");
    if (!data.startsWith("HTTP/1.") || split < 0)
        return reply;
    reply.head = data.left(split);
    reply.body = data.mid(split + 4);
    // The code sits after "HTTP/1.x " (nine characters): "HTTP/1.1 404 Not Found" gives 404.
    reply.status = data.mid(9, 3).toInt();
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    if (doc.isObject())
        reply.json = doc.object();
    return reply;
}
