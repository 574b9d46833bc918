#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

// The real veltrix-cloud process on a free 127.0.0.1 port with its own SQLite file (or a given
// --db) in a temporary folder, its clock movable through the offset file, plus a small
// synchronous HTTP client for talking to it.
class CloudServiceProcess
{
public:
    struct Reply
    {
        int status = 0;          // HTTP status, 0 when the exchange failed
        QJsonObject json;        // the body when it is a JSON object
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray header(const QByteArray &name) const;
    };
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // binary: the veltrix-cloud executable.
    explicit CloudServiceProcess(QString binary);
    ~CloudServiceProcess();

    // Starts `serve` with the given extra options; waits until it reports its port.
    bool start(const QStringList &options = {}, const QProcessEnvironment &extraEnv = QProcessEnvironment());
    // SIGTERM and wait; returns the exit code (-1 when it crashed or hung).
    int stop();
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    qint64 processId() const { return m_process.processId(); }

    QUrl baseUrl() const { return m_baseUrl; }
    quint16 port() const { return static_cast<quint16>(m_baseUrl.port()); }
    QString folder() const { return m_dir.path(); }
    QString databaseUrl() const { return m_databaseUrl; }
    void setDatabaseUrl(const QString &url) { m_databaseUrl = url; }
    // Everything the service has written to its log so far.
    QString log();
    // Waits for a log line matching the pattern and returns its first capture (or the line).
    QString waitForLog(const QString &pattern, int timeoutMs = 10000);

    // Moves the service's clock (and that of the admin commands) this many seconds ahead.
    void setClockOffset(qint64 seconds);
    // Moves the service's clock at least minSeconds ahead, to a second after a multiple of
    // windowSeconds: counters kept per fixed window (the rate limits) start afresh there and
    // stay in that window for the rest of a test, wherever the real clock stands.
    void setClockToWindowStart(qint64 windowSeconds, qint64 minSeconds);

    // Runs an admin command on the same database; returns the exit code.
    int admin(const QStringList &words, const QByteArray &input = {}, QString *out = nullptr, QString *err = nullptr);
    // Adds a confirmed account through the admin command.
    bool addUser(const QString &email, const QString &username, const QString &password);

    Reply call(const QByteArray &method, const QString &path, const QJsonObject &body = {},
               const QString &token = {}, const Headers &headers = {});
    Reply callRaw(const QByteArray &method, const QString &path, const QByteArray &body, const Headers &headers = {});
    // Signs in and returns the access token (empty on failure); the reply goes to *reply.
    QString signIn(const QString &email, const QString &password, const QString &cid = QStringLiteral("cid-test"),
                   Reply *reply = nullptr);

private:
    QProcessEnvironment environment(const QProcessEnvironment &extra) const;

    QString m_binary;
    QTemporaryDir m_dir;
    QString m_databaseUrl;
    QProcess m_process;
    QUrl m_baseUrl;
    QString m_log;
    QNetworkAccessManager m_network;
};
