#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

// One port panel as the cloud console sees it: its port key, its snapshot for the service, the
// watched flag and the remote operations. The panel side implements it; the console service
// knows panels only through this class and the provider function it is given.
class ConsolePort : public QObject
{
    Q_OBJECT
public:
    // The outcome of a remote operation; errorCode and message stay empty on success.
    struct Result
    {
        bool ok = true;
        QString errorCode;
        QString message;

        static Result success() { return {}; }
        static Result failure(const QString &code, const QString &message = QString())
        {
            return {false, code, message};
        }
    };

    using QObject::QObject;

    virtual QString portKey() const = 0;
    virtual QJsonObject snapshot() const = 0;
    // While watched, the port reports its traffic through consoleTraffic.
    virtual void setWatched(bool watched) = 0;

    virtual Result remoteSend(const QByteArray &bytes) = 0;
    virtual Result remoteOpen() = 0;
    virtual Result remoteClose() = 0;
    virtual Result remoteSetSerialParameters(const QJsonObject &payload) = 0;

signals:
    void consoleTraffic(const QString &portKey, bool isTx, const QString &text);
};
