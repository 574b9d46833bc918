#pragma once

#include <QAbstractSocket>
#include <QLocale>
#include <QString>

// The texts of a port panel's status bar: the state label (small rich-text fragments, green for
// a working connection and red otherwise) and the byte counters.
namespace PortStatusText {

QString green(const QString &text); // "<font color = green>%1 </font>"
QString red(const QString &text);   // "<font color = red>%1 </font>"

// Serial parameters are QSerialPort's codes; the name is shown without a leading "cu.".
QString serialOpened(const QString &portName, int baudRate, int dataBits, int parity,
                     int stopBits, int flowControl);
QString serialClosed(const QString &portName);

QString socketState(QAbstractSocket::SocketState state);
QString waitingForConnections(const QString &address, quint16 port);
QString listeningOn(const QString &address, quint16 port);
QString udpBound(const QString &address, quint16 port);

QString rxCountPattern(); // "Rx: %L1 Bytes", translated
QString txCountPattern();

// The last counter text made from a translated pattern and a count. The window asks for the
// counters ten times a second; formatting a number for the locale is slow and the count is
// mostly unchanged.
class CountText
{
public:
    QString text(const QString &pattern, quint32 count);

private:
    QString m_pattern;
    QLocale m_locale; // compared whole: cheaper than its name
    quint32 m_count = 0;
    QString m_text;
};

} // namespace PortStatusText
