/*
 * Sets up and starts a throwaway PostgreSQL cluster. findInitdb locates the server tools. start()
 * picks an owner and a port, then runs initdb and pg_ctl start through runAsOwner. stop(), which
 * the destructor also calls, shuts the cluster down once. Every tool runs inside the temporary
 * folder and, under root, as another user through runuser.
 */
#include "privatepostgres.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>

#include <unistd.h>

namespace {

QString findInitdb()
{
    QString initdb = QStandardPaths::findExecutable(QStringLiteral("initdb"));
    if (!initdb.isEmpty())
        return initdb;
    // When initdb is not on PATH, each versioned folder under /usr/lib/postgresql is tried. With
    // several installed, the last executable one in name order wins.
    const QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &v : versions) {
        const QString candidate = QStringLiteral("/usr/lib/postgresql/%1/bin/initdb").arg(v);
        if (QFileInfo(candidate).isExecutable())
            initdb = candidate;
    }
    return initdb;
}

} // namespace

PrivatePostgres::PrivatePostgres() = default;

PrivatePostgres::~PrivatePostgres()
{
    stop();
}

bool PrivatePostgres::runAsOwner(const QString &program, const QStringList &args, QString *output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(m_dir.path());
    // Under root the command line becomes runuser -u <user> -- program args, so the cluster's
    // files belong to that user.
    if (m_runAs.isEmpty())
        p.start(program, args);
    else
        p.start(m_runuser, QStringList{QStringLiteral("-u"), m_runAs, QStringLiteral("--"), program} + args);
    // Output of both channels is returned even on failure, so start() can quote its tail in *why.
    const bool finished = p.waitForFinished(120000);
    if (output)
        *output = QString::fromUtf8(p.readAll());
    return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool PrivatePostgres::start(QString *why)
{
    const QString initdb = findInitdb();
    if (initdb.isEmpty()) {
        *why = QStringLiteral("PostgreSQL is not installed (Debian package postgresql)");
        return false;
    }
    m_binDir = QFileInfo(initdb).absolutePath();
    const QString pgCtl = QDir(m_binDir).filePath(QStringLiteral("pg_ctl"));
    if (!QFileInfo(pgCtl).isExecutable()) {
        *why = QStringLiteral("pg_ctl is missing next to initdb");
        return false;
    }
    // The data folder must belong to the user the server runs as, so the temporary folder is
    // chowned before initdb creates cluster inside it.
    if (::geteuid() == 0) {
        m_runAs = QStringLiteral("nobody");
        const QByteArray dir = QFile::encodeName(m_dir.path());
        // root's tools may be outside a trimmed PATH.
        m_runuser = QStandardPaths::findExecutable(QStringLiteral("runuser"));
        if (m_runuser.isEmpty())
            m_runuser = QStandardPaths::findExecutable(QStringLiteral("runuser"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        if (m_runuser.isEmpty() || ::chown(dir.constData(), 65534, 65534) != 0) {
            *why = QStringLiteral("running as root without a way to hand the cluster to the user nobody");
            return false;
        }
    }
    // Listening without a port lets the system choose a free one, which is released again for the
    // server to take.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost)) {
        *why = QStringLiteral("no free port on 127.0.0.1");
        return false;
    }
    m_port = probe.serverPort();
    probe.close();

    m_dataDir = m_dir.filePath(QStringLiteral("cluster"));
    QString out;
    if (!runAsOwner(initdb, {QStringLiteral("-D"), m_dataDir, QStringLiteral("-U"), QStringLiteral("veltrix"), QStringLiteral("-A"),
                             QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--no-sync")}, &out)) {
        *why = QStringLiteral("initdb failed: %1").arg(out.right(300));
        return false;
    }
    // -k puts the server's Unix socket in the temporary folder, which the owner can write.
    // fsync=off skips flushing to disk. -w below makes pg_ctl wait until the server is up.
    const QString options = QStringLiteral("-c listen_addresses=127.0.0.1 -p %1 -k %2 -c fsync=off -c max_connections=300")
                                .arg(m_port).arg(m_dir.path());
    if (!runAsOwner(pgCtl, {QStringLiteral("-D"), m_dataDir, QStringLiteral("-o"), options, QStringLiteral("-l"),
                            m_dir.filePath(QStringLiteral("postgres.log")), QStringLiteral("-w"), QStringLiteral("start")}, &out)) {
        *why = QStringLiteral("pg_ctl start failed: %1").arg(out.right(300));
        return false;
    }
    m_running = true;
    return true;
}

void PrivatePostgres::stop()
{
    // m_running is cleared first, so a second stop(), or the destructor after an explicit stop(),
    // does nothing.
    if (!m_running)
        return;
    m_running = false;
    runAsOwner(QDir(m_binDir).filePath(QStringLiteral("pg_ctl")),
               {QStringLiteral("-D"), m_dataDir, QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")});
}

QString PrivatePostgres::url() const
{
    return QStringLiteral("postgresql://veltrix@127.0.0.1:%1/postgres").arg(m_port);
}
