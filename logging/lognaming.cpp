#include "logging/lognaming.h"

#include <QDir>

namespace {

void appendDigits(QString &out, int value, int width)
{
    char16_t digits[4];
    value = qAbs(value);
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = char16_t(u'0' + value % 10);
        value /= 10;
    }
    out.append(QStringView(digits, width));
}

// One pass over the pattern. Every replacement is digits or the port name, and neither is
// scanned again, so the result equals replacing the placeholders one after the other while
// staying linear in the pattern's length.
QString expandPattern(const QString &pattern, const QDateTime &time, const QString *portPart)
{
    qsizetype percent = pattern.indexOf(u'%');
    if (percent < 0)
        return pattern;

    const QDateTime when = time.isValid() ? time : QDateTime::currentDateTime();
    const QDate date = when.date();
    const QTime clock = when.time();
    const QStringView text(pattern);

    QString out;
    out.reserve(pattern.size() + 16 + (portPart ? portPart->size() : 0));
    qsizetype done = 0;
    while (percent >= 0) {
        out.append(text.mid(done, percent - done));
        done = percent + 1;
        const char16_t key = percent + 1 < text.size() ? text[percent + 1].unicode() : u'\0';
        bool replaced = true;
        switch (key) {
        case u'Y':
            appendDigits(out, date.year(), 4);
            break;
        case u'y':
            appendDigits(out, date.year() % 100, 2);
            break;
        case u'M':
            appendDigits(out, date.month(), 2);
            break;
        case u'D':
            appendDigits(out, date.day(), 2);
            break;
        case u'h':
            appendDigits(out, clock.hour(), 2);
            break;
        case u'm':
            appendDigits(out, clock.minute(), 2);
            break;
        case u's':
            appendDigits(out, clock.second(), 2);
            break;
        case u'z':
        case u'e':
            appendDigits(out, clock.msec(), 3);
            break;
        case u'S':
            if (portPart)
                out.append(*portPart);
            else
                replaced = false;
            break;
        default:
            replaced = false;
            break;
        }
        if (replaced) {
            done = percent + 2;
        } else {
            // A lone percent sign stays; the next one may start a placeholder ("%%Y").
            out.append(u'%');
        }
        percent = text.indexOf(u'%', done);
    }
    out.append(text.mid(done));
    return out;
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
