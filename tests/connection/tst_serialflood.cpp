#include "connection/connectioncontroller.h"
#include "connection/serialreceiver.h"

#include "ptypair.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

// A device floods the serial port as fast as the pseudo-terminal carries it and stops without
// warning: every byte must reach the reader, in order, the last ones too. (A writer that closes
// the terminal's master end itself makes the kernel drop whatever the slave end has not read
// yet, so the device here sits behind socat, as a real device sits behind its driver.)
class TestSerialFlood : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void everyByteArrivesInOrder_data();
    void everyByteArrivesInOrder();

private:
    PtyPair *m_pty = nullptr;
};

namespace {
QByteArray seededBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    for (qsizetype i = size / 4 * 4; i < size; ++i)
        bytes[i] = char(generator.generate());
    return bytes;
}

// Plays the device from a thread of its own: blocking writes of the whole payload into the
// device end, then, when asked, closing it at once.
class DeviceWriter : public QThread
{
public:
    DeviceWriter(const QString &path, const QByteArray &payload, bool closeAtEnd)
        : m_payload(payload)
        , m_closeAtEnd(closeAtEnd)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY);
        if (m_fd >= 0) {
            termios raw{};
            ::tcgetattr(m_fd, &raw);
            ::cfmakeraw(&raw);
            ::tcsetattr(m_fd, TCSANOW, &raw);
        }
    }
    ~DeviceWriter() override
    {
        wait();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }
    qsizetype written() const { return m_written.loadAcquire(); }

protected:
    void run() override
    {
        qsizetype at = 0;
        while (at < m_payload.size()) {
            const ssize_t n = ::write(m_fd, m_payload.constData() + at,
                                      size_t(qMin<qsizetype>(m_payload.size() - at, 65536)));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            at += n;
        }
        m_written.storeRelease(at);
        if (m_closeAtEnd) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    QByteArray m_payload;
    bool m_closeAtEnd;
    int m_fd = -1;
    QAtomicInteger<qsizetype> m_written{0};
};
} // namespace

void TestSerialFlood::init()
{
    VTX_REQUIRE_SOCAT();
    m_pty = new PtyPair;
    QVERIFY2(m_pty->start(), qPrintable(m_pty->error()));
}

void TestSerialFlood::cleanup()
{
    delete m_pty;
    m_pty = nullptr;
}

void TestSerialFlood::everyByteArrivesInOrder_data()
{
    QTest::addColumn<int>("payloadBytes");
    QTest::addColumn<qint64>("readBufferSize"); // 0: the controller's default
    QTest::addColumn<qint64>("bite");           // bytes taken per readyRead; 0: all there is
    QTest::addColumn<bool>("writerCloses");
    QTest::newRow("16 MiB taken whole, device stays") << 16 << 0LL << 0LL << false;
    QTest::newRow("16 MiB taken whole, device closes right after the last byte")
        << 16 << 0LL << 0LL << true;
    // The bound is reached at once: reading stops and resumes as the reader takes bites, and
    // what each bite leaves behind is announced again.
    QTest::newRow("4 MiB through a 4 KiB buffer in 1000-byte bites, device closes")
        << 4 << 4096LL << 1000LL << true;
}

void TestSerialFlood::everyByteArrivesInOrder()
{
    QFETCH(int, payloadBytes);
    QFETCH(qint64, readBufferSize);
    QFETCH(qint64, bite);
    QFETCH(bool, writerCloses);
    const QByteArray payload = seededBytes(qsizetype(payloadBytes) * 1024 * 1024 + 7, 20);

    ConnectionController controller;
    controller.setAutoReconnect(true);
    if (readBufferSize > 0)
        controller.setReadBufferSize(readBufferSize);
    ConnectionSettings settings;
    settings.name = m_pty->portA();
    settings.baudRate = 921600;
    QVERIFY(controller.openPort(settings, QString(), QStringLiteral("A"), false));
    // The port is read by the controller's own reader, not one chunk per pass by QSerialPort.
    QVERIFY(controller.serialReceiver()->isAttached());

    QByteArray received;
    received.reserve(payload.size());
    qsizetype receivedAtLoss = -1;
    qint64 mostHeld = 0;
    connect(&controller, &ConnectionController::readyRead, this, [&] {
        mostHeld = qMax(mostHeld, controller.bytesAvailable(ConnSerial));
        received.append(bite > 0 ? controller.read(ConnSerial, bite)
                                 : controller.readAll(ConnSerial));
    });
    connect(&controller, &ConnectionController::serialPortLost, this,
            [&] { receivedAtLoss = received.size(); });
    QSignalSpy errors(&controller, &ConnectionController::errorOccurred);

    DeviceWriter writer(m_pty->portB(), payload, writerCloses);
    QVERIFY(writer.isOpen());
    writer.start();

    QTRY_VERIFY_WITH_TIMEOUT(received.size() >= payload.size(), 60000);
    // The device end closing is no hang-up of the port: it stays open for what comes next.
    QVERIFY(writer.wait(10000));
    QVERIFY(controller.isOpen(ConnSerial));
    QVERIFY(writer.wait(10000));
    QCOMPARE(writer.written(), payload.size());
    QCOMPARE(received.size(), payload.size());
    // Where the first difference lies says more than a failed comparison of 16 MiB.
    qsizetype firstDifference = 0;
    while (firstDifference < payload.size() &&
           received.at(firstDifference) == payload.at(firstDifference))
        ++firstDifference;
    QCOMPARE(firstDifference, payload.size());
    QCOMPARE(errors.count(), 0);

    // Then the port itself goes away: reported once, nothing more handed over.
    m_pty->stop();
    QTRY_VERIFY_WITH_TIMEOUT(receivedAtLoss >= 0, 10000);
    QCOMPARE(receivedAtLoss, payload.size());
    QCOMPARE(received.size(), payload.size());
    QVERIFY(!controller.isOpen(ConnSerial));
    if (readBufferSize > 0)
        QVERIFY2(mostHeld <= readBufferSize, qPrintable(QString::number(mostHeld)));
}

QTEST_GUILESS_MAIN(TestSerialFlood)
#include "tst_serialflood.moc"
