#pragma once

#include "cloud/accountsession.h"
#include "cloud/cloudconsoleservice.h"
#include "cloud/deviceidentity.h"
#include "cloud/networkservices.h"
#include "panel/panelconsole.h"
#include "panel/serialportwidget.h"

#include "cloudserviceprocess.h"

#include <QJsonObject>
#include <QSignalSpy>

// The desktop side of a cloud console test against the real service, as the app does it:
// signed in and bound, a panel's console with short timers, and a browser session on the web
// API. Header-only: the support library links no cloud or panel code, the tests do.
namespace ConsoleRig {

// Signs this installation in and binds it to the account: the bind reply, or an empty object
// when a step got no answer or the sign-in was refused.
inline QJsonObject signInAndBind(const QString &email, const QString &password, const QString &cid)
{
    NetworkServices *net = NetworkServices::instance();
    AccountSession *session = AccountSession::instance();
    QSignalSpy replies(net, &NetworkServices::accountResponse);
    net->signIn(email, password, cid, DeviceIdentity::deviceName(), NetworkServices::clientVersion());
    if (!replies.wait(15000))
        return {};
    session->applySignInReply(replies.takeFirst().first().toJsonObject());
    if (!session->isSignedIn())
        return {};
    net->bindDevice(session->accessToken(), cid, DeviceIdentity::deviceName(),
                    NetworkServices::clientVersion());
    if (!replies.wait(15000))
        return {};
    return replies.takeFirst().first().toJsonObject();
}

// The console of this installation with the panel attached and timers short enough for a test
// of a few seconds; the caller grants rights and switches it on.
inline void attachWithShortTimers(CloudConsoleService &console, const QString &cid,
                                  SerialPortWidget &panel)
{
    CloudConsoleService::Intervals fast;
    fast.heartbeatMs = 300;
    fast.pollMs = {200, 300, 400, 500};
    fast.uploadMs = 200;
    fast.snapshotMs = 1000;
    console.setIntervalsForTests(fast);
    console.setCid(cid);
    console.setPanelProvider([&panel] { return QList<ConsolePort *>{panel.console()}; });
    console.attachPanel(panel.console());
}

// A browser signed in on the web API: its session cookie and the header every call carries;
// empty when the sign-in was refused.
inline CloudServiceProcess::Headers browserSession(CloudServiceProcess &service, const QString &email,
                                                   const QString &password)
{
    const CloudServiceProcess::Headers marker{{"X-Veltrix-Request", "1"}};
    const CloudServiceProcess::Reply r =
        service.call("POST", QStringLiteral("/api/v3/web/login"),
                     {{QStringLiteral("email"), email}, {QStringLiteral("password"), password}}, {},
                     marker);
    const QByteArray cookie = r.header("Set-Cookie").split(';').first();
    if (r.status != 200 || cookie.isEmpty())
        return {};
    return {{"X-Veltrix-Request", "1"}, {"Cookie", cookie}};
}

} // namespace ConsoleRig
