#pragma once

#include <QString>
#include <QTemporaryDir>

// A PostgreSQL cluster of its own in a temporary folder, listening on a free 127.0.0.1 port with
// trust authentication for the user "veltrix". PostgreSQL refuses to run as root, so under root
// the cluster belongs to the user nobody. start() explains in *why when it cannot run here
// (no PostgreSQL installed, no unprivileged user), for a clear skip.
class PrivatePostgres
{
public:
    PrivatePostgres();
    ~PrivatePostgres();

    bool start(QString *why);
    void stop();
    // postgresql://veltrix@127.0.0.1:<port>/postgres
    QString url() const;

private:
    bool runAsOwner(const QString &program, const QStringList &args, QString *output = nullptr);

    QTemporaryDir m_dir;
    QString m_binDir;
    QString m_runAs;
    QString m_runuser;
    QString m_dataDir;
    quint16 m_port = 0;
    bool m_running = false;
};
