#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

enum class RegistrationMode { Open, Review, Closed };

// Everything `veltrix-cloud serve` can be told, from options or VTX_CLOUD_* variables
// (an option wins over its variable).
struct ServerConfig
{
    QString listenHost = QStringLiteral("127.0.0.1");
    int listenPort = 8787;
    QString databaseUrl;          // empty: the SQLite file under $XDG_DATA_HOME/veltrix-cloud/
    QString publicUrl;            // how browsers reach the service; https turns on Secure cookies
    QString tlsCert;
    QString tlsKey;
    RegistrationMode registration = RegistrationMode::Open;
    QString mailCommand;          // empty: registration codes go to the service's log
    qint64 upFreeLimit = 1073741824;   // 1 GiB a month, device to cloud
    qint64 downFreeLimit = 104857600;  // 100 MiB a month, cloud to device
    bool enforceQuota = false;
    bool trustForwardedFor = false; // behind a reverse proxy: rate limits use X-Forwarded-For
    int threads = 32;
    int keepAliveSeconds = 0;     // 0: every answer closes its connection
    int requestTimeoutSeconds = 30; // a request's header and body must arrive within this time
    qint64 keepBytesPerDevice = 4194304; // kept console traffic per device
    int keepHours = 24;
    QString webDir;               // browser pages; empty: none are served
    QString clockOffsetFile;      // tests only: seconds added to the clock
};

struct ConfigResult
{
    bool ok = false;
    QString error; // one line for the operator
};

// Reads the options after "serve" (and the environment) into config.
ConfigResult parseServeOptions(const QStringList &args, const QProcessEnvironment &env, ServerConfig *config);
// Reads only --db (and VTX_CLOUD_DB), for the admin commands; removes it from args.
ConfigResult takeDatabaseOption(QStringList *args, const QProcessEnvironment &env, QString *databaseUrl);

QString defaultDatabaseUrl(const QProcessEnvironment &env);
QString registrationModeName(RegistrationMode mode);
