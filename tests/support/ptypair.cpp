/*
 * Runs socat to join two pseudo-terminals linked at portA() and portB(), giving serial tests a
 * connected port pair. start() waits for the links to appear. stop(), also called by the
 * destructor, ends socat.
 */
#include "ptypair.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

PtyPair::PtyPair() = default;

PtyPair::~PtyPair()
{
    stop();
}

bool PtyPair::socatAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty();
}

bool PtyPair::start(int timeoutMs)
{
    if (!socatAvailable()) {
        m_error = QStringLiteral("socat not found");
        return false;
    }
    // socat's error output goes to the test's own error output, where its complaints show.
    m_socat.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_socat.start(QStringLiteral("socat"),
                  {QStringLiteral("pty,raw,echo=0,link=%1").arg(portA()),
                   QStringLiteral("pty,raw,echo=0,link=%1").arg(portB())});
    if (!m_socat.waitForStarted(timeoutMs)) {
        m_error = m_socat.errorString();
        return false;
    }
    // socat makes the links only once both ptys exist, and nothing announces them: poll the file
    // system until they are there or socat gave up.
    const auto linked = [this] {
        return QFileInfo::exists(portA()) && QFileInfo::exists(portB());
    };
    (void)QTest::qWaitFor(
        [this, &linked] { return linked() || m_socat.state() != QProcess::Running; }, timeoutMs);
    if (linked())
        return true;
    m_error = QStringLiteral("socat did not create the pty links");
    return false;
}

void PtyPair::stop()
{
    if (m_socat.state() == QProcess::NotRunning)
        return;
    // A polite terminate comes first, then a kill when socat has not ended within three seconds.
    m_socat.terminate();
    if (!m_socat.waitForFinished(3000)) {
        m_socat.kill();
        m_socat.waitForFinished(3000);
    }
}
