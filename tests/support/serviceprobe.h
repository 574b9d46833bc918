#pragma once

#include "cloud/networkservices.h"
#include "scriptedhttpresponder.h"

#include <QtTest>

#include <algorithm>
#include <iterator>

// The barrier for checks that the cloud client sent nothing to the scripted service. A probe
// request goes out through the client's own network services, and the wait ends once nothing is
// pending there any more: every request the code under test sent before, at once or from the
// event loop's next passes while the probe was under way, was counted as pending too and so has
// reached the responder. Header-only: the support library links no cloud code.
namespace ServiceProbe {

inline const QByteArray path = "/api/v3/account/register/code";
inline const QString email = QStringLiteral("probe@example.invalid");

inline bool isProbe(const ScriptedHttpResponder::Request &request)
{
    return request.path == path && request.json().value(QLatin1String("email")).toString() == email;
}

// Sends the probe and waits for it to be answered; false when it did not come back in time.
// Its reply carries no "type", so nobody receives it.
inline bool settle(ScriptedHttpResponder &responder)
{
    responder.script(path, ScriptedHttpResponder::Reply::json(200, {{"status", true}}));
    NetworkServices *services = NetworkServices::instance();
    services->requestRegisterCode(email);
    const bool answered = QTest::qWaitFor(
        [services, &responder] {
            if (services->pendingRequests() > 0)
                return false;
            const QList<ScriptedHttpResponder::Request> requests = responder.requests();
            return std::any_of(requests.cbegin(), requests.cend(), isProbe);
        },
        10000);
    return answered;
}

inline QList<ScriptedHttpResponder::Request>
withoutTheProbe(const QList<ScriptedHttpResponder::Request> &requests)
{
    QList<ScriptedHttpResponder::Request> kept;
    std::copy_if(requests.cbegin(), requests.cend(), std::back_inserter(kept),
                 [](const ScriptedHttpResponder::Request &request) { return !isProbe(request); });
    return kept;
}

// How many requests the responder saw apart from the probe, or -1 when the probe did not come
// back.
inline int requestsBesideAProbe(ScriptedHttpResponder &responder)
{
    if (!settle(responder))
        return -1;
    return int(withoutTheProbe(responder.requests()).size());
}

} // namespace ServiceProbe
