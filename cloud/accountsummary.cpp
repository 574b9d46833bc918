/*
 * Builds the "My Account" box's texts. formatBytes scales a byte count into B, KB, MB or GB with
 * one decimal. html combines the user's email, username, confirmation status and the traffic quota
 * into one HTML table; the quota rows use formatBytes.
 */
#include "cloud/accountsummary.h"

#include <QCoreApplication>

namespace {

// Looks up the texts in the "MainWindow" context, so these labels share translations with that
// window.
QString tr(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}

} // namespace

namespace AccountSummary {

QString formatBytes(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    // The loop starts at unit -1 and runs at least once, because bytes is at least 1024 here. For
    // example, 1536 becomes 1.5 in KB, and 3 GiB becomes "3.0 GB". Past GB the value simply grows,
    // so 2048 GiB reads "2048.0 GB".
    static const char *const units[] = {"KB", "MB", "GB"};
    double value = double(bytes);
    int unit = -1;
    while (value >= 1024 && unit < 2) {
        value /= 1024;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

QString html(const QJsonObject &user, const AccountSession::Quota &quota)
{
    QString quotaRows;
    // Quota stays invalid until a quota reply has been applied.
    if (!quota.valid) {
        quotaRows = QStringLiteral("<tr><td align=right>%1</td><td>%2</td></tr>")
                        .arg(tr("Cloud traffic:"), tr("Loading…"));
    } else {
        quotaRows = QStringLiteral("<tr><td align=right>%1</td><td>%2 / %3</td></tr>"
                                   "<tr><td align=right>%4</td><td>%5 / %6</td></tr>"
                                   "<tr><td align=right>%7</td><td>%8</td></tr>")
                        .arg(tr("Monitor this month:"), formatBytes(quota.upUsed),
                             formatBytes(quota.upFreeLimit), tr("Send this month:"),
                             formatBytes(quota.downUsed), formatBytes(quota.downFreeLimit),
                             tr("Top-up balance:"), formatBytes(quota.purchasedBytes));
    }
    // A missing or non-boolean "confirmed" reads as false, which shows "Pending review". Email and
    // username are escaped; the labels are not.
    const bool confirmed = user.value(QLatin1String("confirmed")).toBool();
    return QStringLiteral("<table><tr><td align=right>%1</td><td>%2</td></tr>"
                          "<tr><td align=right>%3</td><td>%4</td></tr>"
                          "<tr><td align=right>%5</td><td>%6</td></tr>%7</table>")
        .arg(tr("Email:"), user.value(QLatin1String("email")).toString().toHtmlEscaped(),
             tr("Username:"), user.value(QLatin1String("username")).toString().toHtmlEscaped(),
             tr("Status:"), confirmed ? tr("Confirmed") : tr("Pending review"), quotaRows);
}

} // namespace AccountSummary
