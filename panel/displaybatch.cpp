#include "panel/displaybatch.h"

#include <utility>

void DisplayBatch::add(int kind, QString text, bool wasAtLineStart, bool &isEndWithLineFeed)
{
    if (wasAtLineStart && text.size() == 1 && text.at(0) == QLatin1Char('\n'))
        return;
    if (!m_coloured) {
        text.remove(QLatin1Char('\r'));
        isEndWithLineFeed = text.endsWith(QLatin1Char('\n'));
        kind = 0; // one run for everything: no colour to tell apart
    }
    if (text.isEmpty())
        return;
    m_characters += text.size();
    if (!m_runs.isEmpty() && m_runs.last().kind == kind) {
        m_runs.last().text.append(text);
        return;
    }
    m_runs.append(Run{kind, std::move(text)});
}
