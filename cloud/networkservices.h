#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

// The one HTTP client of the application for the account, sync, quota and console service.
// Every finished request ends in exactly one signal: a response signal chosen by the reply
// object's "type", or networkError with a message for the user and a technical detail. It keeps
// no account state: callers pass the access token with each call.
class NetworkServices : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultTransferTimeoutMs = 10000;

    // Created on first use, destroyed with the application object.
    static NetworkServices *instance();

    // Where the service is: VTX_HOST when set (trimmed, not empty), else the setting
    // "HostAddress", else defaultHostAddress(). Read again for every request.
    static QString baseAddress();
    static QString defaultHostAddress();  // "http://127.0.0.1:8787", the service's own default
    static QString hostFromEnvironment(); // VTX_HOST trimmed, empty when unset
    static QString storedHostAddress();   // the "HostAddress" setting, empty when unset
    // Writes "HostAddress"; an empty text removes it so the default applies again.
    static void setStoredHostAddress(const QString &address);

    // Plain http only to this machine; https anywhere. Anything else is not sent.
    static bool isAllowedServiceUrl(const QUrl &url);

    // The version text sent as client_version (three dot-separated numbers).
    static QString clientVersion();

    // Requests sent whose replies have not finished yet.
    int pendingRequests() const { return m_pending; }

    // Tests shorten the time after which a silent server counts as not responding.
    void setTransferTimeoutForTests(int ms);
    int transferTimeout() const;

    // Account.
    void requestRegisterCode(const QString &email);
    void registerAccount(const QString &email, const QString &username, const QString &password,
                         const QString &code, const QString &cid, const QString &deviceName,
                         const QString &clientVersion);
    void signIn(const QString &email, const QString &password, const QString &cid,
                const QString &deviceName, const QString &clientVersion);
    void refreshToken(const QString &refreshToken, const QString &cid);
    void signOut(const QString &accessToken, const QString &refreshToken);
    void bindDevice(const QString &accessToken, const QString &cid, const QString &deviceName,
                    const QString &clientVersion);
    void fetchAccount(const QString &accessToken);
    void fetchCloudQuota(const QString &accessToken);

    // Settings sync.
    void fetchSyncItems(const QString &accessToken, const QString &nameSpace);
    void storeSyncItem(const QString &accessToken, const QString &nameSpace, const QString &key,
                       int baseRevision, const QJsonObject &payload);

    // Cloud console.
    void consoleHeartbeat(const QString &accessToken, const QJsonObject &body);
    void consolePortSnapshot(const QString &accessToken, const QJsonObject &body);
    void pollConsoleCommands(const QString &accessToken, const QString &cid, int limit);
    void postCommandResult(const QString &accessToken, const QString &commandId,
                           const QJsonObject &body);
    void postConsoleEvents(const QString &accessToken, const QJsonObject &body);

signals:
    void cloudQuotaResponse(const QJsonObject &response);
    void consoleResponse(const QJsonObject &response);
    void accountResponse(const QJsonObject &response);
    void syncResponse(const QJsonObject &response);
    void networkError(const QString &domain, const QString &message, const QString &detail);

private:
    enum class Method { Get, Post, Put };

    explicit NetworkServices(QObject *parent);
    void send(Method method, const QString &domain, const QString &path, const QString &accessToken,
              const QJsonObject &body = QJsonObject(),
              const QList<QPair<QString, QString>> &query = {});
    void onFinished(QNetworkReply *reply);
    void route(const QJsonObject &response);

    QNetworkAccessManager *m_manager = nullptr;
    int m_pending = 0;
};
