/*
 * Splits the text anew on each call and wraps the index into its line count; split always yields
 * at least one line, so the modulo never divides by zero.
 */
#include "panel/linebylinecursor.h"

#include <QStringList>

QString LineByLineCursor::next(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    m_index %= int(lines.size());
    const QString line = lines.at(m_index);
    ++m_index;
    return line;
}
