#pragma once

#include "connection/connectionsettings.h"
#include "panel/serialportwidget.h"
#include "panel/receivepane.h"
#include "panel/serialportwidgetform.h"
#include "ptypair.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSerialPort>
#include <QtTest>

#include <memory>

// A port panel on portA of a socat pseudo-terminal pair, with the test playing the device on
// portB. Header-only: the support library links no panel code, the panel tests do.
struct SerialPanelRig
{
    static constexpr int WaitMs = 10000;

    PtyPair pty;
    std::unique_ptr<SerialPortWidget> panel;
    QSerialPort device;

    // Lists portA as a serial port, makes panel 0 on it (with format when given) at baudRate,
    // opens the device end and, with open set, the panel.
    bool start(const FormatSetting *format = nullptr, int baudRate = 115200, bool open = true)
    {
        if (!pty.start())
            return false;
        qputenv("VTX_EXTRA_PORTS", pty.portA().toLocal8Bit());
        panel = std::make_unique<SerialPortWidget>(0);
        if (format)
            panel->setFormatSetting(*format);
        ConnectionSettings settings = panel->connectionSettings();
        settings.connMode = ConnSerial;
        settings.name = pty.portA();
        settings.baudRate = baudRate;
        panel->setConnectionSettings(settings);
        device.setPortName(pty.portB());
        if (!device.open(QIODevice::ReadWrite))
            return false;
        return !open || panel->openConnection();
    }

    void deviceWrites(const QByteArray &bytes)
    {
        device.write(bytes);
        device.waitForBytesWritten(WaitMs);
    }

    // What the device end has read once at least atLeast bytes came, or when WaitMs ran out.
    QByteArray deviceReceived(qsizetype atLeast)
    {
        QByteArray got;
        QDeadlineTimer deadline(WaitMs);
        while (got.size() < atLeast && !deadline.hasExpired()) {
            if (device.bytesAvailable() == 0)
                device.waitForReadyRead(50);
            got += device.readAll();
            QCoreApplication::processEvents();
        }
        return got;
    }

    QString pane() const { return panel->form().textBrowser->toPlainText(); }
};

// Skips the test without socat and fails it when the rig does not start; the arguments after
// the rig are those of SerialPanelRig::start.
#define START_RIG(rig, ...)                                                                    \
    VTX_REQUIRE_SOCAT();                                                                       \
    QVERIFY2((rig).start(__VA_ARGS__), qPrintable((rig).pty.error()))
