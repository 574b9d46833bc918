#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QTcpServer>

class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 for the cloud client's tests. Each request is answered
// with the next reply scripted for its path (without the query), else with the default reply;
// a reply can also stay silent so that the client runs into its time-out. Every request is kept
// for checks. Drive it with the event loop (QTRY_* or waitForRequests).
class ScriptedHttpResponder : public QObject
{
    Q_OBJECT
public:
    struct Reply
    {
        int status = 200;
        QByteArray reason = "OK";
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool silent = false; // never answer; the connection stays open

        static Reply json(int status, const QJsonObject &object, const QByteArray &reason = {});
        static Reply raw(int status, const QByteArray &contentType, const QByteArray &body,
                         const QByteArray &reason = {});
        static Reply noAnswer();
    };

    struct Request
    {
        QByteArray method;
        QByteArray target;                    // path and query as sent
        QByteArray path;                      // without the query
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;

        QJsonObject json() const;
        bool hasHeader(const QByteArray &name) const { return headers.contains(name.toLower()); }
        QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    };

    explicit ScriptedHttpResponder(QObject *parent = nullptr);

    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    // "http://127.0.0.1:<port>", the base address to point the client at.
    QString baseUrl() const;

    // Queues reply for the next request to path.
    void script(const QByteArray &path, const Reply &reply);
    void setDefaultReply(const Reply &reply) { m_defaultReply = reply; }

    QList<Request> requests() const { return m_requests; }
    QList<Request> requestsTo(const QByteArray &path) const;
    bool waitForRequests(int count, int timeoutMs = 10000);

signals:
    void requestReceived(const ScriptedHttpResponder::Request &request);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Request &request);

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QMap<QByteArray, QList<Reply>> m_script;
    Reply m_defaultReply;
    QList<Request> m_requests;
};
