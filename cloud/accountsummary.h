#pragma once

#include "cloud/accountsession.h"

#include <QJsonObject>
#include <QString>

// The "My Account" box's texts: the account and its cloud traffic as an HTML table.
namespace AccountSummary {

// "512 B", "1.5 KB", "2.0 GB": divided by 1024 until below 1024 or the unit is GB.
QString formatBytes(qint64 bytes);

// The table for the reply's "user" object; the traffic rows read "Loading…" until a quota
// reply has arrived.
QString html(const QJsonObject &user, const AccountSession::Quota &quota);

} // namespace AccountSummary
