#pragma once

#include "connection/sharedreadpass.h"

#include <QByteArray>
#include <QObject>

class QSerialPort;
class QSocketNotifier;

// Whether an open port's device hung up or failed (always false where that cannot be told).
bool serialDeviceHungUp(const QSerialPort &port);

// Reads an open serial port's descriptor itself, everything that waits in one go.
//
// QSerialPort reads one chunk per pass of the event loop, and a terminal device hands over at
// most about 4 KiB per read: a flooding device (or a pseudo-terminal) then costs one event loop
// pass per 4 KiB and the port is read at a fraction of what the device delivers. Here each
// wake-up reads until the driver has nothing more (or a budget per pass is spent, so the
// window keeps answering; see SharedReadPass for many ports at once), into a buffer bounded
// like QSerialPort's own read buffer: at the bound reading stops and the bytes wait in the
// driver, which holds the device back.
//
// Once attached, QSerialPort's own reader is set aside (its descriptor belongs to the port
// until it closes); reads must then go through this object. Where that cannot be done (another
// platform, a Qt that keeps its reader elsewhere) attach() says so and QSerialPort keeps reading.
class SerialReceiver : public QObject
{
    Q_OBJECT
public:
    // Enough for the kernel's buffers of a pseudo-terminal several times over, small enough
    // that a pass of the event loop stays a few milliseconds.
    static constexpr qint64 DefaultReadBudgetPerPass = 256 * 1024;

    explicit SerialReceiver(QSerialPort *port, QObject *parent = nullptr);
    ~SerialReceiver() override;

    // Takes over reading of the port, which must be open and readable. Bytes QSerialPort
    // already holds are taken over first, in order.
    bool attach();
    bool isAttached() const { return m_notifier != nullptr; }

    // Bytes buffered here; at most bufferLimit() (0: unlimited) are read ahead of the caller.
    qint64 bytesAvailable() const { return m_buffer.size(); }
    QByteArray readAll();
    QByteArray read(qint64 maxBytes);
    void setBufferLimit(qint64 limit);
    qint64 bufferLimit() const { return m_limit; }
    void setReadBudgetPerPass(qint64 bytes) { m_budget = qMax<qint64>(1, bytes); }

signals:
    // New bytes were buffered.
    void readyRead();
    // The device hung up or failed: nothing more will come. What was read before stays here.
    void deviceGone();

private:
    void detach();
    void onReadable();
    void resumeIfRoom();

    QSerialPort *m_port;
    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_buffer;
    qint64 m_limit = 0;
    qint64 m_budget = DefaultReadBudgetPerPass;
    SharedReadPass m_pass;
    bool m_gone = false;
    // Wake-ups in a row without a byte: a device that hung up may keep the descriptor readable
    // and return nothing for ever instead of an error.
    int m_emptyWakeUps = 0;
};
