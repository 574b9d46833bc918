#pragma once

// Formats the display stamps of received and sent lines (patterns such as "[Rx][hh:mm:ss.zzz] ")
// for every stamped item. QDateTime::toString parses the pattern and consults the time zone on
// each call; patterns made only of numeric date and time fields and plain text are compiled once
// here and formatted directly, with the same result. Any other pattern goes to Qt.

#include <QDateTime>
#include <QList>
#include <QString>

class StampFormatter
{
public:
    explicit StampFormatter(const QString &pattern = QString());

    const QString &pattern() const { return m_pattern; }
    // The same text as time.toString(pattern()).
    QString format(const QDateTime &time) const;

private:
    enum class Field : quint8 {
        Text,
        Year4,
        Year2,
        Month,
        Month2,
        Day,
        Day2,
        Hour,
        Hour2,
        Minute,
        Minute2,
        Second,
        Second2,
        Millisecond3,
    };
    struct Piece
    {
        Field field;
        QString text;
    };

    bool compile();
    QString formatWithQt(const QDateTime &time) const;

    QString m_pattern;
    QList<Piece> m_pieces;
    bool m_compiled = false;
    bool m_usesDate = false;
};
