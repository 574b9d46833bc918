#include "logging/lognaming.h"

#include <QDir>

#include <algorithm>

namespace {

char16_t *putDigits(char16_t *out, int value, int width)
{
    value = qAbs(value);
    for (int i = width - 1; i >= 0; --i) {
        out[i] = char16_t(u'0' + value % 10);
        value /= 10;
    }
    return out + width;
}

// One pass over the pattern. Every replacement is digits or the port name, and neither is
// scanned again, so the result equals replacing the placeholders one after the other while
// staying linear in the pattern's length. The text is written into one allocation sized for the
// longest possible result.
QString expandPattern(const QString &pattern, const QDateTime &time, const QString *portPart)
{
    const qsizetype firstPercent = pattern.indexOf(u'%');
    if (firstPercent < 0)
        return pattern;

    const QDateTime when = time.isValid() ? time : QDateTime::currentDateTime();
    const QDate date = when.date();
    const QTime clock = when.time();
    const char16_t *in = reinterpret_cast<const char16_t *>(pattern.constData());
    const qsizetype size = pattern.size();

    // A two-character placeholder becomes at most four digits, or the port name.
    const qsizetype percents = pattern.count(u'%');
    const qsizetype perPlaceholder = qMax<qsizetype>(2, portPart ? portPart->size() - 2 : 0);
    QString result(size + percents * perPlaceholder, Qt::Uninitialized);
    char16_t *const begin = reinterpret_cast<char16_t *>(result.data());
    std::copy(in, in + firstPercent, begin);
    char16_t *out = begin + firstPercent;

    for (qsizetype i = firstPercent; i < size; ++i) {
        const char16_t c = in[i];
        if (c != u'%' || i + 1 == size) {
            *out++ = c;
            continue;
        }
        switch (in[i + 1]) {
        case u'Y':
            out = putDigits(out, date.year(), 4);
            break;
        case u'y':
            out = putDigits(out, date.year() % 100, 2);
            break;
        case u'M':
            out = putDigits(out, date.month(), 2);
            break;
        case u'D':
            out = putDigits(out, date.day(), 2);
            break;
        case u'h':
            out = putDigits(out, clock.hour(), 2);
            break;
        case u'm':
            out = putDigits(out, clock.minute(), 2);
            break;
        case u's':
            out = putDigits(out, clock.second(), 2);
            break;
        case u'z':
        case u'e':
            out = putDigits(out, clock.msec(), 3);
            break;
        case u'S':
            if (portPart) {
                const char16_t *name = reinterpret_cast<const char16_t *>(portPart->constData());
                out = std::copy(name, name + portPart->size(), out);
                break;
            }
            *out++ = c;
            continue;
        default:
            // A lone percent sign stays; the next one may start a placeholder ("%%Y").
            *out++ = c;
            continue;
        }
        ++i; // the placeholder's letter
    }
    result.truncate(out - begin);
    return result;
}

} // namespace

QString expandTimePattern(const QDateTime &time, const QString &pattern)
{
    return expandPattern(pattern, time, nullptr);
}

QString expandTimePatternNow(const QString &pattern)
{
    return expandPattern(pattern, QDateTime::currentDateTime(), nullptr);
}

QString logFileNamePart(const QString &portName)
{
    QString part = portName;
    part.replace(u'/', u'_');
    part.replace(u'\\', u'_');
    if (part == QLatin1String(".") || part == QLatin1String(".."))
        part.fill(u'_');
    return part;
}

QString expandLogFileName(const QString &pattern, const QString &portName, const QDateTime &time)
{
    const QString part = logFileNamePart(portName);
    return expandPattern(pattern, time, &part);
}

QString expandLogFileName(const QString &pattern, const QString &portName)
{
    return expandLogFileName(pattern, portName, QDateTime::currentDateTime());
}

QString defaultLogFilePath()
{
    return QDir(QDir::homePath()).filePath(QStringLiteral("vtx_%S-%Y%M%D.log"));
}
