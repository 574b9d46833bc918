/*
 * Builds the panel's status strings: green and red HTML fragments for serial open and close,
 * translated sentences for socket states and listening or bound addresses, and Rx/Tx count
 * patterns. CountText caches the last formatted count so unchanged refreshes return the stored
 * string.
 */
#include "panel/portstatustext.h"

#include "connection/connectionsettings.h"

#include <QCoreApplication>
#include <QLocale>

namespace {
// Looks texts up under the SerialPortWidget context rather than a class of this namespace.
QString tr(const char *text)
{
    return QCoreApplication::translate("SerialPortWidget", text);
}
} // namespace

namespace PortStatusText {

QString green(const QString &text)
{
    return QStringLiteral("<font color = green>%1 </font>").arg(text);
}

QString red(const QString &text)
{
    return QStringLiteral("<font color = red>%1 </font>").arg(text);
}

QString serialOpened(const QString &portName, int baudRate, int dataBits, int parity,
                     int stopBits, int flowControl)
{
    // The final multi-argument arg fills %4, %5 and %6 in one pass, with parity, stop bits and
    // flow control shown as text, not numbers.
    return QStringLiteral("<font color = green> %1 OPENED, %2, %3, %4, %5, %6 </font>")
        .arg(portDisplayName(portName))
        .arg(baudRate)
        .arg(dataBits)
        .arg(parityDisplayText(parity), stopBitsDisplayText(stopBits),
             flowControlDisplayText(flowControl));
}

QString serialClosed(const QString &portName)
{
    return QStringLiteral("<font color = red> %1 CLOSED </font>").arg(portDisplayName(portName));
}

QString socketState(QAbstractSocket::SocketState state)
{
    switch (state) {
    case QAbstractSocket::UnconnectedState:
        return tr("The socket is not connected");
    case QAbstractSocket::HostLookupState:
        return tr("The socket is performing a host name lookup.");
    case QAbstractSocket::ConnectingState:
        return tr("The socket has started establishing a connection...");
    case QAbstractSocket::ConnectedState:
        return tr("Connection is established.");
    case QAbstractSocket::BoundState:
        return tr("The socket is bound to an address and port.");
    case QAbstractSocket::ListeningState:
        return tr("For internal use only.");
    case QAbstractSocket::ClosingState:
        return tr("The socket is about to close (data may still be waiting to be written).");
    }
    // Reached only for a state value outside the listed ones; yields an empty string.
    return QString();
}

QString waitingForConnections(const QString &address, quint16 port)
{
    return tr("Waiting for Connections on %1:%2...").arg(address).arg(port);
}

QString listeningOn(const QString &address, quint16 port)
{
    return tr("Listening on %1:%2").arg(address).arg(port);
}

QString udpBound(const QString &address, quint16 port)
{
    return tr("UDP socket is bound to %1:%2.").arg(address).arg(port);
}

QString rxCountPattern()
{
    // %L1 formats with the locale's digit grouping, so 1234567 shows as 1,234,567 in an English
    // locale.
    return tr("Rx: %L1 Bytes");
}

QString txCountPattern()
{
    return tr("Tx: %L1 Bytes");
}

QString CountText::text(const QString &pattern, quint32 count)
{
    const QLocale locale;
    // Reformats only when count, pattern or default locale changed; the empty check makes the
    // first call always format.
    if (m_text.isEmpty() || count != m_count || pattern != m_pattern || locale != m_locale) {
        m_pattern = pattern;
        m_locale = locale;
        m_count = count;
        m_text = pattern.arg(count);
    }
    return m_text;
}

} // namespace PortStatusText
