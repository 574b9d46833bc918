#include "mailer.h"

#include "secrets.h"
#include "servicelog.h"

#include <QDateTime>
#include <QLocale>
#include <QProcess>

Mailer::Mailer(QString command, QString senderDomain)
    : m_command(std::move(command))
    , m_domain(senderDomain.isEmpty() ? QStringLiteral("localhost") : std::move(senderDomain))
{
}

QByteArray Mailer::registrationMessage(const QString &email, const QString &code) const
{
    const QString date = QLocale::c().toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")) + QStringLiteral(" +0000");
    QStringList lines = {
        QStringLiteral("From: Veltrix Cloud <noreply@%1>").arg(m_domain),
        QStringLiteral("To: <%1>").arg(email),
        QStringLiteral("Subject: Your Veltrix Cloud registration code"),
        QStringLiteral("Date: %1").arg(date),
        QStringLiteral("Message-ID: <%1@%2>").arg(Secrets::newId(), m_domain),
        QStringLiteral("MIME-Version: 1.0"),
        QStringLiteral("Content-Type: text/plain; charset=utf-8"),
        QStringLiteral("Content-Transfer-Encoding: 8bit"),
        QString(),
        QStringLiteral("Your Veltrix Cloud registration code is %1").arg(code),
        QString(),
        QStringLiteral("It is valid for 15 minutes and can be used once."),
        QStringLiteral("If you did not ask for it, you can ignore this message."),
        QString(),
    };
    return lines.join(QStringLiteral("\r\n")).toUtf8();
}

bool Mailer::sendRegistrationCode(const QString &email, const QString &code, QString *error) const
{
    if (m_command.isEmpty()) {
        qCInfo(lcCloud).noquote() << "registration code for" << email << "is" << code
                                  << "(no mail command is set; pass it on to the user)";
        return true;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    // The command is the operator's own configuration; the caller's input only reaches it as
    // the message on standard input.
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), m_command});
    if (!process.waitForStarted(5000)) {
        *error = QStringLiteral("the mail command could not be started");
        qCWarning(lcCloud) << "mail: the mail command could not be started";
        return false;
    }
    process.write(registrationMessage(email, code));
    process.closeWriteChannel();
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(1000);
        *error = QStringLiteral("the mail command did not finish");
        qCWarning(lcCloud) << "mail: the mail command did not finish in time";
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QStringLiteral("the mail command failed");
        qCWarning(lcCloud) << "mail: the mail command failed with exit code" << process.exitCode();
        return false;
    }
    return true;
}
