// The browser pages are static files from --web-dir. They carry a Content-Security-Policy that
// lets a page load only this service's own scripts, styles and images and talk only to this
// service, so injected markup could run nothing and a self-hosted service needs nothing from outside.
#include "apiroutes.h"
#include "servicecontext.h"

#include <QDir>
#include <QFile>

namespace {

const char kPolicy[] = "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
                       "connect-src 'self'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";

// Addresses the desktop app opens, each shown by one page of the web folder.
struct PageAlias
{
    const char *path;
    const char *file;
};
const PageAlias kAliases[] = {{"/telemetry/traffic", "traffic.html"}};

void setPolicy(httplib::Response &res)
{
    res.set_header("Content-Security-Policy", kPolicy);
    res.set_header("X-Frame-Options", "DENY");
}

} // namespace

void addPageRoutes(httplib::Server &server, ServiceContext &ctx)
{
    if (ctx.config.webDir.isEmpty())
        return;
    const QString dir = ctx.config.webDir;
    for (const PageAlias &alias : kAliases) {
        const QString file = QDir(dir).filePath(QLatin1String(alias.file));
        server.Get(alias.path, [file](const httplib::Request &, httplib::Response &res) {
            QFile page(file);
            if (!page.open(QIODevice::ReadOnly)) {
                res.status = 404;
                return;
            }
            const QByteArray html = page.readAll();
            setPolicy(res);
            res.set_content(html.constData(), static_cast<size_t>(html.size()), "text/html; charset=utf-8");
        });
    }
    server.set_mount_point("/", QFile::encodeName(dir).toStdString());
    server.set_file_request_handler([](const httplib::Request &, httplib::Response &res) { setPolicy(res); });
}

