#pragma once

#include "panel/linebylinecursor.h"
#include "panel/sendhistory.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

struct FormatSetting;

// The send side of a port panel without its widgets: turning the editor's text into a frame,
// the history of what was sent, the send loop's timer and the line-by-line cursor.
class SendPath : public QObject
{
    Q_OBJECT
public:
    // A loop never runs faster than this, whatever the record says.
    static constexpr int MinimumLoopIntervalMs = 10;

    enum class Origin { Manual, Loop, LoopLine };

    struct Prepared
    {
        QByteArray frame;
        // A hex frame built from the whole editor rewrites it in its normalised form.
        bool rewriteEditor = false;
        QString editorText;
        bool historyChanged = false;
    };

    explicit SendPath(QObject *parent = nullptr);

    // The frame for text (non-empty) as the format asks, with the history updated. editorText
    // is what the editor holds now.
    Prepared prepare(const QString &text, bool hex, const FormatSetting &format, Origin origin,
                     const QString &editorText);

    // Line by line: the next line of text, from the first again after the last.
    QString nextLine(const QString &text) { return m_lineCursor.next(text); }
    void restartLines() { m_lineCursor.reset(); }

    SendHistory &history() { return m_history; }
    const SendHistory &history() const { return m_history; }

    // The loop period from the record's send interval: a record that never had one (0) runs as
    // the box shows it, not as a busy loop.
    void setLoopInterval(int sendInterval);
    int loopIntervalMs() const { return m_loopTimer.interval(); }
    void startLoop() { m_loopTimer.start(); }
    void stopLoop() { m_loopTimer.stop(); }
    bool isLooping() const { return m_loopTimer.isActive(); }

signals:
    void loopTick();

private:
    SendHistory m_history;
    LineByLineCursor m_lineCursor;
    QTimer m_loopTimer;
};
