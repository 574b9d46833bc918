#include "commandline.h"

#include "admincommands.h"
#include "cloudservice.h"
#include "secrets.h"
#include "serverconfig.h"

#include <QTextStream>

#include <cstdio>

namespace {

const char kHelp[] = R"(Usage:
  veltrix-cloud serve [options]
  veltrix-cloud user add EMAIL USERNAME      (password read from standard input)
  veltrix-cloud user approve|remove EMAIL
  veltrix-cloud user list
  veltrix-cloud quota add EMAIL BYTES        (purchased traffic)
  veltrix-cloud quota show EMAIL
  veltrix-cloud device list EMAIL

The self-hostable service behind Veltrix accounts, settings sync and the cloud console.
The admin commands work on the same database while the service runs.

Options (each also read from the environment variable shown; an option wins):
  --listen HOST:PORT         where to listen (VTX_CLOUD_LISTEN, default 127.0.0.1:8787;
                             port 0 picks a free one and prints it)
  --db URL                   a SQLite file path, or postgresql://user[:password]@host[:port]/dbname
                             (VTX_CLOUD_DB, default $XDG_DATA_HOME/veltrix-cloud/veltrix-cloud.db)
  --public-url URL           the address browsers use; https makes the session cookie Secure
                             (VTX_CLOUD_PUBLIC_URL)
  --tls-cert FILE            serve HTTPS with this PEM certificate chain (VTX_CLOUD_TLS_CERT)
  --tls-key FILE             and this PEM private key (VTX_CLOUD_TLS_KEY)
  --registration MODE        open, review (new accounts wait for `user approve`) or closed
                             (VTX_CLOUD_REGISTRATION, default open)
  --mail-command CMD         a command that reads an RFC 5322 message on standard input and sends
                             it, e.g. "sendmail -t"; without one, registration codes are written to
                             the service's log (VTX_CLOUD_MAIL_COMMAND)
  --up-free-limit BYTES      monthly free upload (device to cloud) per account
                             (VTX_CLOUD_UP_FREE_LIMIT, default 1073741824)
  --down-free-limit BYTES    monthly free download (cloud to device) per account
                             (VTX_CLOUD_DOWN_FREE_LIMIT, default 104857600)
  --enforce-quota            refuse traffic beyond free limit plus purchased bytes
                             (VTX_CLOUD_ENFORCE_QUOTA=1, default off)
  --trust-forwarded-for      behind a reverse proxy on this machine: count rate limits per address
                             from the last X-Forwarded-For entry (VTX_CLOUD_TRUST_FORWARDED_FOR=1)
  --threads N                worker threads (VTX_CLOUD_THREADS, default 32)
  --keep-alive SECONDS       keep idle connections open this long (VTX_CLOUD_KEEP_ALIVE, default 0:
                             each answer closes its connection, since an open one holds a worker
                             thread; use keep-alive only with fewer clients than threads)
  --request-timeout SECONDS  a client must send its whole request within this time from connecting,
                             or it is disconnected; idle and slow clients wait without holding a
                             worker thread (VTX_CLOUD_REQUEST_TIMEOUT, default 30)
  --keep-bytes BYTES         console traffic kept per device, oldest dropped first
                             (VTX_CLOUD_KEEP_BYTES, default 4194304)
  --keep-hours N             console traffic and finished commands kept this long
                             (VTX_CLOUD_KEEP_HOURS, default 24)
  --web-dir DIR              serve the browser pages from DIR (VTX_CLOUD_WEB_DIR)
  -h, --help                 show this text

SIGTERM or SIGINT lets the requests in progress finish and exits with 0.
)";

} // namespace

int runCommandLine(const QStringList &args, const QProcessEnvironment &env)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QTextStream in(stdin);
    if (args.isEmpty()) {
        err << "veltrix-cloud: missing command (see --help)\n";
        return 2;
    }
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h")) || args.first() == QLatin1String("help")) {
        out << kHelp;
        return 0;
    }
    if (!Secrets::initialize()) {
        err << "veltrix-cloud: the cryptography library could not start\n";
        return 1;
    }

    // Options may come anywhere; the remaining words are the command.
    QStringList words;
    QStringList options;
    for (int i = 0; i < args.size(); ++i) {
        const QString arg = args.at(i);
        if (!arg.startsWith(QLatin1String("--"))) {
            words << arg;
            continue;
        }
        options << arg;
        const bool flag = arg == QLatin1String("--enforce-quota") || arg == QLatin1String("--trust-forwarded-for")
            || arg.contains(QLatin1Char('='));
        if (!flag && i + 1 < args.size())
            options << args.at(++i);
    }

    ServerConfig config;
    const ConfigResult parsed = parseServeOptions(options, env, &config);
    if (!parsed.ok) {
        err << "veltrix-cloud: " << parsed.error << "\n";
        return 2;
    }
    if (words.first() == QLatin1String("serve")) {
        if (words.size() > 1) {
            err << "veltrix-cloud: unexpected argument \"" << words.at(1) << "\" (see --help)\n";
            return 2;
        }
        err.flush();
        return runService(config);
    }
    return runAdminCommand(words, config, in, out, err);
}
