#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringDecoder>

// The text of one chunk of traffic as the cloud console shows it. Format code 2 (text): the
// bytes as UTF-8 with control characters made visible, CR LF and LF CR as LF, other CRs
// dropped, and with a time format given, the time after every LF. Any other code: hex.
// A decoder, when given, carries a character split across chunks into the next one.
QString consoleTrafficText(QByteArrayView bytes, int formatCode, const QString &timeFormat,
                           const QDateTime &now, QStringDecoder *decoder = nullptr);
