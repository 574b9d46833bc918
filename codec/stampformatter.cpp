#include "codec/stampformatter.h"

namespace {

qsizetype runLength(const QString &text, qsizetype from)
{
    const QChar c = text.at(from);
    qsizetype end = from + 1;
    while (end < text.size() && text.at(end) == c)
        ++end;
    return end - from;
}

void appendNumber(QString &out, int value, int minDigits)
{
    char16_t digits[8];
    int count = 0;
    do {
        digits[count++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value > 0 && count < 8);
    while (count < minDigits)
        digits[count++] = u'0';
    while (count > 0)
        out.append(QChar(digits[--count]));
}

} // namespace

StampFormatter::StampFormatter(const QString &pattern)
    : m_pattern(pattern)
{
    m_compiled = compile();
    if (!m_compiled)
        m_pieces.clear();
}

// Only numeric fields in their one- and two-letter forms (four for the year, three for the
// milliseconds) and plain text are compiled. Quotes, names, AM/PM (which turns h into a 12-hour
// field), time zones and unusual repeat counts are left to Qt.
bool StampFormatter::compile()
{
    QString text;
    auto flushText = [&] {
        if (!text.isEmpty())
            m_pieces.append({Field::Text, std::exchange(text, QString())});
    };
    for (qsizetype i = 0; i < m_pattern.size();) {
        const char16_t c = m_pattern.at(i).unicode();
        const qsizetype run = runLength(m_pattern, i);
        Field field = Field::Text;
        switch (c) {
        case u'\'':
        case u'a':
        case u'A':
        case u't':
            return false;
        case u'y':
            if (run != 2 && run != 4)
                return false;
            field = run == 4 ? Field::Year4 : Field::Year2;
            break;
        case u'M':
        case u'd':
        case u'h':
        case u'H':
        case u'm':
        case u's': {
            if (run > 2)
                return false;
            const bool two = run == 2;
            if (c == u'M')
                field = two ? Field::Month2 : Field::Month;
            else if (c == u'd')
                field = two ? Field::Day2 : Field::Day;
            else if (c == u'h' || c == u'H')
                field = two ? Field::Hour2 : Field::Hour;
            else if (c == u'm')
                field = two ? Field::Minute2 : Field::Minute;
            else
                field = two ? Field::Second2 : Field::Second;
            break;
        }
        case u'z':
            if (run != 3)
                return false;
            field = Field::Millisecond3;
            break;
        default:
            text += m_pattern.mid(i, run);
            i += run;
            continue;
        }
        flushText();
        m_pieces.append({field, QString()});
        m_usesDate |= field == Field::Year4 || field == Field::Year2 || field == Field::Month ||
                      field == Field::Month2 || field == Field::Day || field == Field::Day2;
        i += run;
    }
    flushText();
    return true;
}

QString StampFormatter::formatWithQt(const QDateTime &time) const
{
    // Formatting a local time makes Qt ask the C library about the time zone, which stats the
    // zone file on every call. Unless the pattern may show the zone, the same wall-clock date
    // and time in UTC format to the same text without that cost.
    if (m_pattern.contains(QLatin1Char('t'))) {
        // Arrival times carry the local offset of the moment (LocalClock): they show the local
        // zone's name as a local time would.
        if (time.timeSpec() == Qt::OffsetFromUTC) {
            const QDateTime local = time.toLocalTime();
            if (local.offsetFromUtc() == time.offsetFromUtc())
                return local.toString(m_pattern);
        }
        return time.toString(m_pattern);
    }
    if (time.timeSpec() == Qt::UTC)
        return time.toString(m_pattern);
    return QDateTime(time.date(), time.time(), Qt::UTC).toString(m_pattern);
}

QString StampFormatter::format(const QDateTime &time) const
{
    if (!m_compiled || !time.isValid())
        return formatWithQt(time);
    const QTime clock = time.time();
    QDate date;
    if (m_usesDate) {
        date = time.date();
        if (date.year() < 1000 || date.year() > 9999)
            return formatWithQt(time); // signs and widths of such years are Qt's business
    }
    QString out;
    out.reserve(m_pattern.size() + 8);
    for (const Piece &piece : m_pieces) {
        switch (piece.field) {
        case Field::Text:
            out += piece.text;
            break;
        case Field::Year4:
            appendNumber(out, date.year(), 4);
            break;
        case Field::Year2:
            appendNumber(out, date.year() % 100, 2);
            break;
        case Field::Month:
        case Field::Month2:
            appendNumber(out, date.month(), piece.field == Field::Month2 ? 2 : 1);
            break;
        case Field::Day:
        case Field::Day2:
            appendNumber(out, date.day(), piece.field == Field::Day2 ? 2 : 1);
            break;
        case Field::Hour:
        case Field::Hour2:
            appendNumber(out, clock.hour(), piece.field == Field::Hour2 ? 2 : 1);
            break;
        case Field::Minute:
        case Field::Minute2:
            appendNumber(out, clock.minute(), piece.field == Field::Minute2 ? 2 : 1);
            break;
        case Field::Second:
        case Field::Second2:
            appendNumber(out, clock.second(), piece.field == Field::Second2 ? 2 : 1);
            break;
        case Field::Millisecond3:
            appendNumber(out, clock.msec(), 3);
            break;
        }
    }
    return out;
}
