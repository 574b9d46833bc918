#pragma once

#include <QString>

// Line-by-line sending: every call hands out the next line of the send text (split at LF, empty
// lines kept) and starts again at the first after the last. The text may change between calls;
// the position wraps into its new line count.
class LineByLineCursor
{
public:
    void reset() { m_index = 0; }
    int index() const { return m_index; }
    QString next(const QString &text);

private:
    int m_index = 0;
};
