#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

struct Utf8Carry;

// The text of one chunk of traffic as the cloud console shows it. Format code 2 (text): the
// bytes as UTF-8 with control characters made visible, CR LF and LF CR as LF, other CRs
// dropped, and with a time format given, the time after every LF. Any other code: hex.
// A carry, when given, keeps a character split across chunks for the next one, so the text
// does not depend on where the stream was cut.
QString consoleTrafficText(QByteArrayView bytes, int formatCode, const QString &timeFormat,
                           const QDateTime &now, Utf8Carry *carry = nullptr);
