#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>

// One HTTP/1.1 exchange written byte for byte on a fresh loopback connection, for requests a
// client library would clean up first (raw path bytes, broken headers, huge lines) and for
// requests from another loopback source address (127.0.0.2, ...), which the service sees as
// another client. Waits for the whole answer, up to timeoutMs.
struct RawHttpReply
{
    int status = 0;          // 0: no answer (refused, closed without one, or timed out)
    QByteArray head;
    QByteArray body;
    QJsonObject json;        // the body when it is a JSON object
    qint64 elapsedMs = 0;
};

RawHttpReply rawHttpExchange(quint16 port, const QByteArray &request, int timeoutMs = 10000,
                             const QHostAddress &source = QHostAddress(QHostAddress::LocalHost));

// A request with Host, Connection: close and, when body is not empty, Content-Type JSON and its
// length; extra header lines (each without CR LF) go after those.
QByteArray rawHttpRequest(const QByteArray &method, const QByteArray &target, const QByteArray &body = {},
                          const QList<QByteArray> &extraHeaders = {});
