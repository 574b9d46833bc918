#include "admincommands.h"

#include "accountstore.h"
#include "database.h"
#include "devicestore.h"
#include "quotastore.h"
#include "secrets.h"
#include "serviceclock.h"

#include <QDateTime>

#include <termios.h>
#include <unistd.h>

namespace {

QString when(qint64 ms)
{
    if (ms <= 0)
        return QStringLiteral("never");
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate);
}

QString readPassword(QTextStream &in, QTextStream &err)
{
    if (!::isatty(STDIN_FILENO))
        return in.readLine();
    err << "Password: ";
    err.flush();
    termios saved;
    const bool quiet = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    const QString password = in.readLine();
    if (quiet)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    err << "\n";
    return password;
}

int usage(QTextStream &err, const QString &message)
{
    err << "veltrix-cloud: " << message << " (see --help)\n";
    return 2;
}

int refuse(QTextStream &err, const QString &message)
{
    err << "veltrix-cloud: " << message << "\n";
    return 1;
}

} // namespace

int runAdminCommand(const QStringList &words, const ServerConfig &config, QTextStream &in, QTextStream &out,
                    QTextStream &err)
{
    const QString group = words.value(0);
    const QString verb = words.value(1);
    auto expect = [&](int count) { return words.size() == count; };

    const bool known = (group == QLatin1String("user") && ((verb == QLatin1String("add") && expect(4))
                                                           || ((verb == QLatin1String("approve") || verb == QLatin1String("remove")) && expect(3))
                                                           || (verb == QLatin1String("list") && expect(2))))
        || (group == QLatin1String("quota") && ((verb == QLatin1String("add") && expect(4)) || (verb == QLatin1String("show") && expect(3))))
        || (group == QLatin1String("device") && verb == QLatin1String("list") && expect(3));
    if (!known)
        return usage(err, QStringLiteral("unknown command \"%1\"").arg(words.join(QLatin1Char(' '))));

    DatabaseUrl url;
    QString error;
    if (!parseDatabaseUrl(config.databaseUrl, &url, &error))
        return usage(err, error);
    Database db(url);
    if (!db.open(&error))
        return refuse(err, error);
    AccountStore accounts(db);
    const ServiceClock clock(config.clockOffsetFile);
    const qint64 now = clock.nowMs();

    if (group == QLatin1String("user") && verb == QLatin1String("add")) {
        const QString email = AccountStore::normalizeEmail(words.at(2));
        const QString username = words.at(3).trimmed();
        if (!AccountStore::isPlausibleEmail(email))
            return usage(err, QStringLiteral("\"%1\" is not an e-mail address").arg(words.at(2)));
        if (username.isEmpty() || username.size() > 64)
            return usage(err, QStringLiteral("the user name must have 1 to 64 characters"));
        // One line on standard input, so the password appears in no process list or history;
        // typed at a terminal it is not echoed.
        const QString password = readPassword(in, err);
        if (password.size() < 8)
            return refuse(err, QStringLiteral("the password (read from standard input) needs at least 8 characters"));
        if (accounts.createUser(email, username, Secrets::hashPassword(password), true, now) == 0)
            return refuse(err, QStringLiteral("an account with the e-mail %1 exists already").arg(email));
        out << "added " << email << "\n";
        return 0;
    }
    if (group == QLatin1String("user") && verb == QLatin1String("approve")) {
        if (!accounts.approveUser(words.at(2)))
            return refuse(err, QStringLiteral("no account with the e-mail %1").arg(words.at(2)));
        out << "approved " << AccountStore::normalizeEmail(words.at(2)) << "\n";
        return 0;
    }
    if (group == QLatin1String("user") && verb == QLatin1String("remove")) {
        if (!accounts.removeUser(words.at(2)))
            return refuse(err, QStringLiteral("no account with the e-mail %1").arg(words.at(2)));
        out << "removed " << AccountStore::normalizeEmail(words.at(2)) << " with its devices, settings and traffic\n";
        return 0;
    }
    if (group == QLatin1String("user") && verb == QLatin1String("list")) {
        out << "id\temail\tusername\tstatus\tcreated\n";
        for (const UserRecord &u : accounts.users()) {
            out << u.id << '\t' << u.email << '\t' << u.username << '\t'
                << (u.confirmed ? "confirmed" : "pending review") << '\t' << when(u.createdAt) << '\n';
        }
        return 0;
    }

    const std::optional<UserRecord> user = accounts.userByEmail(words.at(2));
    if (!user)
        return refuse(err, QStringLiteral("no account with the e-mail %1").arg(words.at(2)));

    if (group == QLatin1String("quota") && verb == QLatin1String("add")) {
        bool ok = false;
        const qint64 bytes = words.at(3).toLongLong(&ok);
        if (!ok || bytes <= 0)
            return usage(err, QStringLiteral("expected a positive number of bytes, got \"%1\"").arg(words.at(3)));
        accounts.addPurchasedBytes(user->email, bytes);
        out << "added " << bytes << " bytes for " << user->email << "\n";
        return 0;
    }
    if (group == QLatin1String("quota") && verb == QLatin1String("show")) {
        QuotaStore quota(db, config.upFreeLimit, config.downFreeLimit);
        const QuotaState s = quota.state(user->id, now);
        out << "month\t" << s.month << "\n"
            << "enforced\t" << (config.enforceQuota ? "yes" : "no") << "\n"
            << "up\tused " << s.upUsed << "\tfree limit " << s.upFreeLimit << "\tremaining " << s.upRemaining() << "\n"
            << "down\tused " << s.downUsed << "\tfree limit " << s.downFreeLimit << "\tremaining " << s.downRemaining() << "\n"
            << "purchased\t" << s.purchasedBytes << "\n";
        return 0;
    }
    // device list
    DeviceStore devices(db);
    out << "cid\tname\thost\tversion\tstatus\tlast seen\n";
    for (const DeviceRecord &d : devices.devicesOfUser(user->id)) {
        out << d.cid << '\t' << d.deviceName << '\t' << d.hostname << '\t' << d.clientVersion << '\t'
            << (DeviceStore::isOnline(d, now) ? "online" : "offline") << '\t' << when(d.lastSeen) << '\n';
    }
    return 0;
}
