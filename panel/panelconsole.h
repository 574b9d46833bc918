#pragma once

#include "cloud/consoleport.h"
#include "codec/rendering.h"

#include <QByteArray>
#include <QList>
#include <QTimer>

#include <functional>

class SerialPortWidget;
struct ConnectionSettings;

// A port panel's side of the cloud console: the snapshot that describes the panel to the
// service, the remote operations (send, open, close, serial parameters) with their error codes,
// and the panel's traffic while watched.
//
// Traffic is not rendered as it arrives. The panel hands over raw bytes, which wait here until
// the next flush (at most FlushIntervalMs later); of a flood only the newest bytes that could
// still fit the console's bounded queue are kept and rendered, so a watched panel pays little
// more than an unwatched one however fast its device talks.
class PanelConsole : public ConsolePort
{
    Q_OBJECT
public:
    static constexpr int FlushIntervalMs = 20;

    explicit PanelConsole(SerialPortWidget *panel);

    // The snapshot's display name for the panel's connection.
    static QString displayName(int connMode, const ConnectionSettings &settings, int panelNumber);

    QString portKey() const override;
    QJsonObject snapshot() const override;
    void setWatched(bool watched) override;

    Result remoteSend(const QByteArray &bytes) override;
    Result remoteOpen() override;
    Result remoteClose() override;
    Result remoteSetSerialParameters(const QJsonObject &payload) override;

    // From the panel, only while it is watched: one received chunk (after its escape filter) or
    // one sent frame.
    void report(const QByteArray &bytes, bool isTx);
    // Renders and emits what waits now.
    void flush();
    // A split character left from earlier received data no longer continues (new connection,
    // cleared display).
    void resetDecoder() { m_decoder = Utf8Carry(); }
    // Raw bytes kept for the next flush at most, for the given display format.
    static qsizetype keptBytes(int formatCode);

private:
    struct Segment
    {
        bool isTx = false;
        QByteArray bytes;
    };

    // Runs the panel operation and returns the error it raised meanwhile, if any.
    QString errorDuring(const std::function<bool()> &operation, bool *ok);

    SerialPortWidget *m_panel = nullptr;
    QList<Segment> m_pending;
    qsizetype m_pendingBytes = 0;
    bool m_cutFront = false;
    Utf8Carry m_decoder;
    QTimer m_flushTimer;
};
