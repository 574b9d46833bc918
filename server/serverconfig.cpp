/*
 * Builds a ServerConfig, first from VTX_CLOUD_* variables and then from command-line options. An
 * option wins over its variable because it is applied later. Both sources go through one table of
 * names and through applyOption, which checks each value and writes it into the config. The first
 * bad value stops parsing with a one-line error that names its source. After parsing, TLS paths
 * must come as a pair, and an empty database URL falls back to a SQLite file under the XDG data
 * directory. takeDatabaseOption extracts only the database URL, for the admin commands.
 */
#include "serverconfig.h"

#include <QDir>
#include <QUrl>

namespace {

struct ServeOption
{
    const char *name;     // without the leading dashes
    const char *variable; // its VTX_CLOUD_* variable
    bool takesValue;
};

// The environment loop walks this table in order, and findOption matches names exactly. A new
// option needs an entry here and a branch in applyOption.
const ServeOption kServeOptions[] = {
    {"listen", "VTX_CLOUD_LISTEN", true},
    {"db", "VTX_CLOUD_DB", true},
    {"public-url", "VTX_CLOUD_PUBLIC_URL", true},
    {"tls-cert", "VTX_CLOUD_TLS_CERT", true},
    {"tls-key", "VTX_CLOUD_TLS_KEY", true},
    {"registration", "VTX_CLOUD_REGISTRATION", true},
    {"mail-command", "VTX_CLOUD_MAIL_COMMAND", true},
    {"up-free-limit", "VTX_CLOUD_UP_FREE_LIMIT", true},
    {"down-free-limit", "VTX_CLOUD_DOWN_FREE_LIMIT", true},
    {"enforce-quota", "VTX_CLOUD_ENFORCE_QUOTA", false},
    {"trust-forwarded-for", "VTX_CLOUD_TRUST_FORWARDED_FOR", false},
    {"threads", "VTX_CLOUD_THREADS", true},
    {"keep-alive", "VTX_CLOUD_KEEP_ALIVE", true},
    {"request-timeout", "VTX_CLOUD_REQUEST_TIMEOUT", true},
    {"keep-bytes", "VTX_CLOUD_KEEP_BYTES", true},
    {"keep-hours", "VTX_CLOUD_KEEP_HOURS", true},
    {"web-dir", "VTX_CLOUD_WEB_DIR", true},
};

ConfigResult fail(const QString &message)
{
    return {false, message};
}

// Trimmed and case-insensitive. An empty value counts as false, so a variable that is set but
// empty turns the flag off.
bool parseBool(const QString &text, bool *value)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("yes") || t == QLatin1String("on")) {
        *value = true;
        return true;
    }
    if (t == QLatin1String("0") || t == QLatin1String("false") || t == QLatin1String("no") || t == QLatin1String("off") || t.isEmpty()) {
        *value = false;
        return true;
    }
    return false;
}

bool parseListen(const QString &text, QString *host, int *port)
{
    // The last colon is taken so that IPv6 hosts work. "[::1]:8080" gives host ::1 without
    // brackets and port 8080. A leading colon or no colon at all fails, and port 0 is accepted.
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    QString h = text.left(colon);
    if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']')))
        h = h.mid(1, h.size() - 2);
    bool ok = false;
    const int p = text.mid(colon + 1).toInt(&ok);
    if (!ok || p < 0 || p > 65535 || h.isEmpty())
        return false;
    *host = h;
    *port = p;
    return true;
}

ConfigResult applyOption(const QString &name, const QString &value, const QString &source, ServerConfig *c)
{
    // Accepts any non-negative 64-bit count, zero included. A text such as "1G" fails.
    auto bytes = [&](qint64 *target) -> ConfigResult {
        bool ok = false;
        const qint64 v = value.toLongLong(&ok);
        if (!ok || v < 0)
            return fail(QStringLiteral("%1: expected a number of bytes, got \"%2\"").arg(source, value));
        *target = v;
        return {true, {}};
    };
    // Accepts whole numbers from 1 up to max inclusive. Zero and empty text fail.
    auto positive = [&](int *target, int max) -> ConfigResult {
        bool ok = false;
        const int v = value.toInt(&ok);
        if (!ok || v < 1 || v > max)
            return fail(QStringLiteral("%1: expected a number from 1 to %2, got \"%3\"").arg(source).arg(max).arg(value));
        *target = v;
        return {true, {}};
    };

    if (name == QLatin1String("listen")) {
        if (!parseListen(value, &c->listenHost, &c->listenPort))
            return fail(QStringLiteral("%1: expected HOST:PORT, got \"%2\"").arg(source, value));
    } else if (name == QLatin1String("db")) {
        c->databaseUrl = value;
    } else if (name == QLatin1String("public-url")) {
        // Requires an http or https scheme and a host. A bare host name without a scheme is
        // rejected.
        const QUrl url(value);
        if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) || url.host().isEmpty())
            return fail(QStringLiteral("%1: expected an http:// or https:// address, got \"%2\"").arg(source, value));
        c->publicUrl = value;
    } else if (name == QLatin1String("tls-cert")) {
        c->tlsCert = value;
    } else if (name == QLatin1String("tls-key")) {
        c->tlsKey = value;
    } else if (name == QLatin1String("registration")) {
        if (value == QLatin1String("open"))
            c->registration = RegistrationMode::Open;
        else if (value == QLatin1String("review"))
            c->registration = RegistrationMode::Review;
        else if (value == QLatin1String("closed"))
            c->registration = RegistrationMode::Closed;
        else
            return fail(QStringLiteral("%1: expected open, review or closed, got \"%2\"").arg(source, value));
    } else if (name == QLatin1String("mail-command")) {
        c->mailCommand = value;
    } else if (name == QLatin1String("up-free-limit")) {
        return bytes(&c->upFreeLimit);
    } else if (name == QLatin1String("down-free-limit")) {
        return bytes(&c->downFreeLimit);
    } else if (name == QLatin1String("enforce-quota")) {
        if (!parseBool(value, &c->enforceQuota))
            return fail(QStringLiteral("%1: expected true or false, got \"%2\"").arg(source, value));
    } else if (name == QLatin1String("trust-forwarded-for")) {
        if (!parseBool(value, &c->trustForwardedFor))
            return fail(QStringLiteral("%1: expected true or false, got \"%2\"").arg(source, value));
    } else if (name == QLatin1String("threads")) {
        return positive(&c->threads, 1024);
    } else if (name == QLatin1String("keep-alive")) {
        bool ok = false;
        const int v = value.toInt(&ok);
        // Unlike the other counts, zero is allowed here and means no keep-alive.
        if (!ok || v < 0 || v > 60)
            return fail(QStringLiteral("%1: expected seconds from 0 to 60, got \"%2\"").arg(source, value));
        c->keepAliveSeconds = v;
    } else if (name == QLatin1String("request-timeout")) {
        return positive(&c->requestTimeoutSeconds, 600);
    } else if (name == QLatin1String("keep-bytes")) {
        return bytes(&c->keepBytesPerDevice);
    } else if (name == QLatin1String("keep-hours")) {
        // Up to 8784 hours, which is 24 times 366.
        return positive(&c->keepHours, 24 * 366);
    } else if (name == QLatin1String("web-dir")) {
        c->webDir = value;
    }
    // Names not matched above fall through to success. Only names from kServeOptions reach here.
    return {true, {}};
}

const ServeOption *findOption(const QString &name)
{
    for (const ServeOption &option : kServeOptions) {
        if (name == QLatin1String(option.name))
            return &option;
    }
    return nullptr;
}

} // namespace

ConfigResult parseServeOptions(const QStringList &args, const QProcessEnvironment &env, ServerConfig *config)
{
    for (const ServeOption &option : kServeOptions) {
        const QString variable = QLatin1String(option.variable);
        // Only variables that are present are applied, even empty ones. An empty number fails
        // here, while an empty db is replaced by the default later.
        if (!env.contains(variable))
            continue;
        const ConfigResult r = applyOption(QLatin1String(option.name), env.value(variable), variable, config);
        if (!r.ok)
            return r;
    }
    // The clock offset file can be set only through the environment and has no option.
    config->clockOffsetFile = env.value(QStringLiteral("VTX_CLOUD_CLOCK_OFFSET_FILE"));

    for (int i = 0; i < args.size(); ++i) {
        QString arg = args.at(i);
        // Every argument must be a "--" option. Positional words are rejected.
        if (!arg.startsWith(QLatin1String("--")))
            return fail(QStringLiteral("unexpected argument \"%1\"").arg(arg));
        arg = arg.mid(2);
        QString value;
        bool hasValue = false;
        const int eq = arg.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            value = arg.mid(eq + 1);
            arg = arg.left(eq);
            hasValue = true;
        }
        const ServeOption *option = findOption(arg);
        if (!option)
            return fail(QStringLiteral("unknown option --%1 (see --help)").arg(arg));
        if (option->takesValue && !hasValue) {
            // The next argument is used as the value even when it starts with "--".
            if (i + 1 >= args.size())
                return fail(QStringLiteral("--%1 needs a value").arg(arg));
            value = args.at(++i);
        } else if (!option->takesValue && !hasValue) {
            value = QStringLiteral("true");
        }
        const ConfigResult r = applyOption(arg, value, QStringLiteral("--") + arg, config);
        if (!r.ok)
            return r;
    }

    // A certificate without a key, or a key without a certificate, is refused.
    if (config->tlsCert.isEmpty() != config->tlsKey.isEmpty())
        return fail(QStringLiteral("--tls-cert and --tls-key go together"));
    // The default is chosen only after both sources are read, so either of them can replace it.
    if (config->databaseUrl.isEmpty())
        config->databaseUrl = defaultDatabaseUrl(env);
    return {true, {}};
}

ConfigResult takeDatabaseOption(QStringList *args, const QProcessEnvironment &env, QString *databaseUrl)
{
    *databaseUrl = env.value(QStringLiteral("VTX_CLOUD_DB"));
    // Removes every --db occurrence in place, and the last one wins. Stepping i back keeps the
    // element that moves into slot i from being skipped. ["--db", "x", "list"] leaves ["list"] and
    // a URL of "x".
    for (int i = 0; i < args->size(); ++i) {
        const QString arg = args->at(i);
        if (arg == QLatin1String("--db")) {
            if (i + 1 >= args->size())
                return fail(QStringLiteral("--db needs a value"));
            *databaseUrl = args->at(i + 1);
            args->remove(i, 2);
            --i;
        } else if (arg.startsWith(QLatin1String("--db="))) {
            *databaseUrl = arg.mid(5);
            args->removeAt(i);
            --i;
        }
    }
    if (databaseUrl->isEmpty())
        *databaseUrl = defaultDatabaseUrl(env);
    return {true, {}};
}

QString defaultDatabaseUrl(const QProcessEnvironment &env)
{
    // Without XDG_DATA_HOME, ~/.local/share is used.
    QString base = env.value(QStringLiteral("XDG_DATA_HOME"));
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/veltrix-cloud/veltrix-cloud.db");
}

QString registrationModeName(RegistrationMode mode)
{
    switch (mode) {
    case RegistrationMode::Open:
        return QStringLiteral("open");
    case RegistrationMode::Review:
        return QStringLiteral("review");
    case RegistrationMode::Closed:
        return QStringLiteral("closed");
    }
    // Reached only for a value outside the three enumerators.
    return QString();
}
