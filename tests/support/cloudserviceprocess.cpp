/*
 * Runs the cloud service binary as a child process for tests and talks to it over HTTP. start
 * launches "serve" on a loopback address with port 0 and waits for the listening line on standard
 * output, which gives the base URL that call and callRaw put in front of every path. admin runs
 * one-shot commands of the same binary with the same environment, so they use the same database,
 * data folder and clock-offset file, all kept inside m_dir. Standard error builds up in m_log
 * through log, which waitForLog polls and stop scans for sanitizer reports.
 */
#include "cloudserviceprocess.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>

// HTTP header names are case-insensitive, so the lookup ignores case and returns the first match,
// or an empty array if no header matches.
QByteArray CloudServiceProcess::Reply::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

CloudServiceProcess::CloudServiceProcess(QString binary)
    : m_binary(std::move(binary))
{
    // The database lives inside m_dir and reaches the service through VTX_CLOUD_DB.
    m_databaseUrl = m_dir.filePath(QStringLiteral("cloud.db"));
}

CloudServiceProcess::~CloudServiceProcess()
{
    if (isRunning())
        stop();
}

QProcessEnvironment CloudServiceProcess::environment(const QProcessEnvironment &extra) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QStringList keys = env.keys();
    // Every inherited VTX_CLOUD_ variable is removed first, so settings from the host shell never
    // reach the service. The extra variables are inserted last, so they can override the three
    // values set here.
    for (const QString &key : keys) {
        if (key.startsWith(QLatin1String("VTX_CLOUD_")))
            env.remove(key);
    }
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("VTX_CLOUD_CLOCK_OFFSET_FILE"), m_dir.filePath(QStringLiteral("clock-offset")));
    env.insert(QStringLiteral("VTX_CLOUD_DB"), m_databaseUrl);
    for (const QString &key : extra.keys())
        env.insert(key, extra.value(key));
    return env;
}

bool CloudServiceProcess::start(const QStringList &options, const QProcessEnvironment &extraEnv)
{
    m_log.clear();
    m_process.setProcessEnvironment(environment(extraEnv));
    m_process.setWorkingDirectory(m_dir.path());
    // Port 0 lets the system choose a free port; the port actually used is learned from the
    // listening line.
    m_process.start(m_binary, QStringList{QStringLiteral("serve"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")} + options);
    if (!m_process.waitForStarted(10000))
        return false;
    static const QRegularExpression listening(QStringLiteral("listening on (https?://127\\.0\\.0\\.1:\\d+)"));
    QByteArray out;
    QDeadlineTimer deadline(15000);
    // Output is accumulated and matched again after each read, because the listening line can
    // arrive in pieces. The wait ends on a match, after 15 seconds, or when the process exits. On
    // failure, standard error is saved to m_log so log can show why.
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(100);
        out += m_process.readAllStandardOutput();
        const QRegularExpressionMatch m = listening.match(QString::fromUtf8(out));
        if (m.hasMatch()) {
            m_baseUrl = QUrl(m.captured(1));
            return true;
        }
    }
    m_log += QString::fromUtf8(m_process.readAllStandardError());
    return false;
}

int CloudServiceProcess::stop()
{
    // If the process is not running, the exit code of the last run is returned, or -1 if that run
    // crashed.
    if (m_process.state() != QProcess::Running)
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    m_process.terminate();
    // The process first gets a terminate request. If it has not ended after 15 seconds it is
    // killed, and -1 is returned without the sanitizer check.
    if (!m_process.waitForFinished(15000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
        return -1;
    }
    // In a sanitizer build the service reports memory errors and leaks on its standard error
    // as it ends; a test that only looks at the answers would pass over them.
    const QString output = log();
    for (const char *marker : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"}) {
        if (output.contains(QLatin1String(marker)))
            qFatal("veltrix-cloud reported a sanitizer error:\n%s", qPrintable(output));
    }
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

QString CloudServiceProcess::log()
{
    // readAllStandardError drains the pipe, so new text is appended to m_log and earlier text is
    // kept.
    m_log += QString::fromUtf8(m_process.readAllStandardError());
    return m_log;
}

QString CloudServiceProcess::waitForLog(const QString &pattern, int timeoutMs)
{
    // Returns capture group 1 if the pattern has one, otherwise the whole match, or an empty
    // string when the deadline passes. The do-while matches at least once even with a zero
    // timeout. Once the process has stopped, the loop keeps rechecking the log without waiting
    // until the deadline ends.
    const QRegularExpression re(pattern);
    QDeadlineTimer deadline(timeoutMs);
    do {
        const QRegularExpressionMatch m = re.match(log());
        if (m.hasMatch())
            return m.lastCapturedIndex() >= 1 ? m.captured(1) : m.captured(0);
        if (m_process.state() == QProcess::Running)
            m_process.waitForReadyRead(50);
    } while (!deadline.hasExpired());
    return QString();
}

void CloudServiceProcess::setClockOffset(qint64 seconds)
{
    // Writes the offset as decimal text into the file whose path environment passes to the
    // service.
    QFile file(m_dir.filePath(QStringLiteral("clock-offset")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QByteArray::number(seconds));
}

void CloudServiceProcess::setClockToWindowStart(qint64 windowSeconds, qint64 minSeconds)
{
    // Sets the offset so the shifted clock lies just past the start of a window and at least
    // minSeconds ahead of real time. For example, with a 60-second window, minSeconds 5 and now +
    // 5 s at 42.3 s into a window, toNextWindow is 17700 ms. That rounds up to 18 s, giving an
    // offset of 5 + 18 + 1 = 24 s, which lands 1.3 s past the boundary.
    const qint64 windowMs = windowSeconds * 1000;
    const qint64 earliest = QDateTime::currentMSecsSinceEpoch() + minSeconds * 1000;
    const qint64 toNextWindow = windowMs - earliest % windowMs;
    setClockOffset(minSeconds + (toNextWindow + 999) / 1000 + 1);
}

int CloudServiceProcess::admin(const QStringList &words, const QByteArray &input, QString *out, QString *err)
{
    // Each command runs in a new process with the same environment as the server. Input goes to
    // standard input, which is then closed so the command sees its end. The result is -1 if the
    // process fails to start, runs past 30 seconds or crashes.
    QProcess p;
    p.setProcessEnvironment(environment(QProcessEnvironment()));
    p.start(m_binary, words);
    if (!p.waitForStarted(10000))
        return -1;
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool CloudServiceProcess::addUser(const QString &email, const QString &username, const QString &password)
{
    // The password goes through standard input, followed by a newline, rather than on the command
    // line. Success means an exit code of 0.
    return admin({QStringLiteral("user"), QStringLiteral("add"), email, username}, password.toUtf8() + '\n') == 0;
}

CloudServiceProcess::Reply CloudServiceProcess::call(const QByteArray &method, const QString &path, const QJsonObject &body,
                                                     const QString &token, const Headers &headers)
{
    Headers all = headers;
    if (!token.isEmpty())
        all.append({QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8()});
    // Only POST and PUT send the JSON body; every other method sends an empty body.
    const bool hasBody = method == "POST" || method == "PUT";
    return callRaw(method, path, hasBody ? QJsonDocument(body).toJson() : QByteArray(), all);
}

CloudServiceProcess::Reply CloudServiceProcess::callRaw(const QByteArray &method, const QString &path, const QByteArray &body,
                                                        const Headers &headers)
{
    // The path is appended to the base URL as text, so it must begin with a slash.
    QNetworkRequest request(QUrl(m_baseUrl.toString() + path));
    request.setTransferTimeout(20000);
    // Tests play several browsers: each passes its own Cookie header.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (method == "POST" || method == "PUT")
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    for (const auto &h : headers)
        request.setRawHeader(h.first, h.second);
    // sendCustomRequest accepts any HTTP verb, including ones with no dedicated
    // QNetworkAccessManager method.
    QNetworkReply *reply = m_network.sendCustomRequest(request, method, body);
    // A service started with a test certificate signs with nobody's authority.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply] { reply->ignoreSslErrors(); });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A nested event loop blocks until the reply finishes; the 20-second transfer timeout bounds
    // the wait.
    loop.exec();
    Reply r;
    // The status is 0 when no HTTP response arrived, and json is an empty object when the body is
    // not a JSON object.
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.body = reply->readAll();
    r.json = QJsonDocument::fromJson(r.body).object();
    r.headers = reply->rawHeaderPairs();
    reply->deleteLater();
    return r;
}

QString CloudServiceProcess::signIn(const QString &email, const QString &password, const QString &cid, Reply *reply)
{
    const Reply r = call("POST", QStringLiteral("/api/v3/account/login"),
                         {{QStringLiteral("email"), email},
                          {QStringLiteral("password"), password},
                          {QStringLiteral("cid"), cid},
                          {QStringLiteral("device_name"), QStringLiteral("test-host")},
                          {QStringLiteral("client_version"), QStringLiteral("0.1.0")}});
    if (reply)
        *reply = r;
    // Returns the access token, or an empty string if the login failed. The full reply is copied
    // out only when the caller passes a pointer.
    return r.json.value(QStringLiteral("access_token")).toString();
}
