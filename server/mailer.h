#pragma once

#include <QString>

// Delivers registration codes. With a mail command (for example "sendmail -t") the message is
// piped to it as a plain RFC 5322 message; without one the code is written to the service's
// log so that the person running the service can pass it on.
class Mailer
{
public:
    Mailer(QString command, QString senderDomain);

    bool sendRegistrationCode(const QString &email, const QString &code, QString *error) const;
    // The message as it is piped; the address must already be checked to hold no line break.
    QByteArray registrationMessage(const QString &email, const QString &code) const;

private:
    QString m_command;
    QString m_domain;
};
