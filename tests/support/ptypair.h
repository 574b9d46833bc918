#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A pair of connected pseudo-terminals made by socat, standing in for a serial device.
// portA is opened by the code under test, portB plays the device. Both are stable symlinks
// inside a temporary folder; they vanish when socat ends.
class PtyPair
{
public:
    PtyPair();
    ~PtyPair();

    static bool socatAvailable();

    // Starts socat and waits until both links exist. Returns false (see error()) otherwise.
    bool start(int timeoutMs = 5000);
    // Ends socat; the links disappear and the open ends see a hang-up.
    void stop();

    QString portA() const { return m_dir.filePath(QStringLiteral("ttyA")); }
    QString portB() const { return m_dir.filePath(QStringLiteral("ttyB")); }
    QString dir() const { return m_dir.path(); }
    QString error() const { return m_error; }

private:
    QTemporaryDir m_dir;
    QProcess m_socat;
    QString m_error;
};

// Skips the current test when socat is missing.
#define VTX_REQUIRE_SOCAT()                                                                     \
    do {                                                                                        \
        if (!PtyPair::socatAvailable())                                                         \
            QSKIP("socat is not installed: serial tests need it (make deps installs it)");      \
    } while (false)
