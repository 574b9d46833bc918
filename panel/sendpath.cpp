#include "panel/sendpath.h"

#include "codec/sendframe.h"
#include "settings/formatsetting.h"

SendPath::SendPath(QObject *parent)
    : QObject(parent)
{
    m_loopTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_loopTimer, &QTimer::timeout, this, &SendPath::loopTick);
}

SendPath::Prepared SendPath::prepare(const QString &text, bool hex, const FormatSetting &format,
                                     Origin origin, const QString &editorText)
{
    Prepared prepared;
    QString display;
    prepared.frame = prepareSendFrame(text, hex, format, &display);
    const QStringList before = m_history.entries();
    if (!hex) {
        m_history.addText(display);
    } else {
        if (!format.FormatSend)
            display = text;
        // Only a frame built from the whole editor may rewrite it: one line of a line-by-line
        // loop must not replace the rest of the text.
        if (origin != Origin::LoopLine && editorText != display) {
            prepared.rewriteEditor = true;
            prepared.editorText = display;
        }
        m_history.addHex(display);
    }
    prepared.historyChanged = m_history.entries() != before;
    return prepared;
}

void SendPath::setLoopInterval(int sendInterval)
{
    m_loopTimer.setInterval(qMax(MinimumLoopIntervalMs, effectiveSendInterval(sendInterval)));
}
