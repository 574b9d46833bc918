#include "connection/serialreceiver.h"

#include "connection/connectionlogging.h"

#include <QSerialPort>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <poll.h>
#include <unistd.h>
#endif

namespace {
// A device that hung up but keeps its descriptor readable wakes the reader in a tight loop;
// this many wake-ups in a row with no byte in between are taken as the device being gone.
constexpr int EmptyWakeUpsMeaningGone = 16;
// Largest single read: a terminal hands over less anyway, a pipe-like device may give more.
constexpr qint64 ReadChunk = 64 * 1024;
// Bytes up to this many are handed over as a copy of their own size, and the read buffer stays
// for the next read; a device talking line by line would otherwise get a fresh buffer of
// ReadChunk bytes for every line, allocated and given back to the system each time.
constexpr qsizetype CopyUpToBytes = 16 * 1024;
} // namespace

SerialReceiver::SerialReceiver(QSerialPort *port, QObject *parent)
    : QObject(parent)
    , m_port(port)
{
    // Whoever closes the port, its descriptor goes with it: stop watching it first.
    connect(m_port, &QIODevice::aboutToClose, this, &SerialReceiver::detach);
}

SerialReceiver::~SerialReceiver()
{
    detach();
}

bool SerialReceiver::attach()
{
#ifdef Q_OS_UNIX
    detach();
    if (!m_port->isOpen() || !m_port->isReadable() || m_port->handle() < 0)
        return false;
    const int fd = int(m_port->handle());
    // QSerialPort watches its descriptor with a read notifier of its own, a child of the port.
    // Found and set aside, it stays off as long as nobody reads through the port itself.
    QSocketNotifier *qtReader = nullptr;
    const auto notifiers = m_port->findChildren<QSocketNotifier *>(Qt::FindDirectChildrenOnly);
    for (QSocketNotifier *notifier : notifiers) {
        if (notifier->type() == QSocketNotifier::Read && notifier->socket() == fd)
            qtReader = notifier;
    }
    if (!qtReader)
        return false;
    // Bytes QSerialPort read already come first (reading them may enable its reader again).
    if (m_port->bytesAvailable() > 0)
        m_buffer.append(m_port->readAll());
    qtReader->setEnabled(false);
    m_gone = false;
    m_emptyWakeUps = 0;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SerialReceiver::onReadable);
    resumeIfRoom();
    if (!m_buffer.isEmpty())
        emit readyRead();
    return true;
#else
    return false;
#endif
}

void SerialReceiver::detach()
{
    if (m_notifier) {
        // Possibly called from inside the notifier's own signal (a hang-up closes the port).
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    m_buffer.clear();
    m_gone = false;
}

QByteArray SerialReceiver::readAll()
{
    QByteArray data;
    if (m_buffer.size() <= CopyUpToBytes) {
        data = QByteArray(m_buffer.constData(), m_buffer.size());
        m_buffer.resize(0); // keeps its capacity
    } else {
        data = std::move(m_buffer);
        m_buffer = QByteArray();
    }
    resumeIfRoom();
    return data;
}

QByteArray SerialReceiver::read(qint64 maxBytes)
{
    if (maxBytes >= m_buffer.size())
        return readAll();
    QByteArray data = m_buffer.left(maxBytes);
    m_buffer.remove(0, maxBytes);
    resumeIfRoom();
    return data;
}

void SerialReceiver::setBufferLimit(qint64 limit)
{
    m_limit = qMax<qint64>(0, limit);
    resumeIfRoom();
}

void SerialReceiver::resumeIfRoom()
{
    if (m_notifier && !m_gone)
        m_notifier->setEnabled(m_limit == 0 || m_buffer.size() < m_limit);
}

bool serialDeviceHungUp(const QSerialPort &port)
{
#ifdef Q_OS_UNIX
    pollfd descriptor{int(port.handle()), POLLIN, 0};
    if (descriptor.fd < 0)
        return true;
    if (::poll(&descriptor, 1, 0) < 0)
        return false;
    return descriptor.revents & (POLLHUP | POLLERR | POLLNVAL);
#else
    Q_UNUSED(port);
    return false;
#endif
}

void SerialReceiver::onReadable()
{
#ifdef Q_OS_UNIX
    if (!m_notifier)
        return;
    const int fd = int(m_port->handle());
    const qsizetype before = m_buffer.size();
    bool failed = false;
    qint64 budget = m_pass.allowance(m_budget);
    while (budget > 0) {
        qint64 want = qMin(budget, ReadChunk);
        if (m_limit > 0)
            want = qMin(want, m_limit - m_buffer.size());
        if (want <= 0)
            break;
        const qsizetype at = m_buffer.size();
        // Grows geometrically, so a pass of many small reads allocates only a few times.
        if (m_buffer.capacity() < at + want)
            m_buffer.reserve(qMax<qsizetype>(at + want, 2 * m_buffer.capacity()));
        m_buffer.resize(at + want);
        const ssize_t got = ::read(fd, m_buffer.data() + at, size_t(want));
        m_buffer.resize(at + qMax<ssize_t>(got, 0));
        if (got > 0) {
            budget -= got;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // 0: nothing waiting (a terminal opened for polling answers so rather than EAGAIN), or
        // a device that hung up; EAGAIN: nothing waiting; anything else: the device failed
        // (a pseudo-terminal whose other side closed answers EIO once its input is read).
        failed = got < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
        break;
    }
    m_pass.charge();
    const bool gotBytes = m_buffer.size() > before;
    if (gotBytes) {
        m_emptyWakeUps = 0;
    } else if (!failed) {
        ++m_emptyWakeUps;
        failed = serialDeviceHungUp(*m_port) || m_emptyWakeUps >= EmptyWakeUpsMeaningGone;
    }
    if (failed) {
        qCDebug(lcConnection) << "serial read: the device hung up or failed" << m_port->portName()
                              << (gotBytes ? "after new bytes" : "");
        m_gone = true;
        m_notifier->setEnabled(false);
    } else {
        resumeIfRoom();
    }
    if (gotBytes)
        emit readyRead();
    if (failed)
        emit deviceGone();
#endif
}
