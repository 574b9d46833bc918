/*
 * Tests the CRC catalogue, the table-driven CRC engine and the frame checksum appender. Each
 * catalogue model is checked against its check value over the digits 1 to 9. It is also checked
 * against referenceCrc, a bit-at-a-time CRC built straight from the model's width, poly, init,
 * reflection and xorOut fields, over several lengths and misaligned starts. Further tests cover
 * empty input, unknown or wrongly cased names, the bytes appendChecksum adds for each selector
 * code, and the order of the selector's choices.
 */
#include "codec/checksum.h"
#include "codec/crcengine.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// Bit-at-a-time CRC straight from the model parameters, to check the table-driven engine against.
quint32 referenceCrc(const CrcModel &m, QByteArrayView bytes)
{
    // Mirrors the low width bits of v; for example, reflect(0b0011, 4) gives 0b1100.
    auto reflect = [](quint32 v, int width) {
        quint32 r = 0;
        for (int i = 0; i < width; ++i)
            if (v & (1u << i))
                r |= 1u << (width - 1 - i);
        return r;
    };
    // Shifting 1u by 32 is undefined, so width 32 gets its mask written out; width 16 gives
    // 0xFFFF.
    const quint32 mask = m.width == 32 ? 0xFFFFFFFFu : (1u << m.width) - 1;
    // This is the register bit that leaves on the next shift; for width 8 it is 0x80.
    const quint32 top = 1u << (m.width - 1);
    quint32 reg = m.init;
    for (char c : bytes) {
        quint32 byte = quint8(c);
        if (m.refIn)
            byte = reflect(byte, 8);
        // Message bits enter most significant first, after the optional input reflection. When the
        // incoming bit differs from the bit shifted out of the top, the polynomial is XORed in.
        for (int bit = 7; bit >= 0; --bit) {
            const bool in = (byte >> bit) & 1;
            const bool out = reg & top;
            reg = (reg << 1) & mask;
            if (in != out)
                reg ^= m.poly;
        }
    }
    if (m.refOut)
        reg = reflect(reg, m.width);
    // Masking again keeps xorOut from setting bits above the width.
    return (reg ^ m.xorOut) & mask;
}

} // namespace

class tst_Checksum : public QObject
{
    Q_OBJECT

private slots:
    void catalogueCheckValues_data();
    void catalogueCheckValues();
    void tableEngineMatchesBitwiseDefinition_data();
    void tableEngineMatchesBitwiseDefinition();
    void emptyInputIsInitXorXorOut();
    void unknownModelName();
    void appendChecksum_data();
    void appendChecksum();
    void selectorChoicesInOrder();
};

void tst_Checksum::catalogueCheckValues_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width");
    QTest::addColumn<quint32>("check");

    QTest::newRow("CRC-4/ITU over 123456789") << "CRC-4/ITU" << 4 << 0x7u;
    QTest::newRow("CRC-5/ITU over 123456789") << "CRC-5/ITU" << 5 << 0x07u;
    QTest::newRow("CRC-5/USB over 123456789") << "CRC-5/USB" << 5 << 0x19u;
    QTest::newRow("CRC-6/ITU over 123456789") << "CRC-6/ITU" << 6 << 0x06u;
    QTest::newRow("CRC-8 (SMBUS) over 123456789") << "CRC-8" << 8 << 0xF4u;
    QTest::newRow("CRC-16/MODBUS over 123456789") << "CRC-16/MODBUS" << 16 << 0x4B37u;
    QTest::newRow("CRC-16/USB over 123456789") << "CRC-16/USB" << 16 << 0xB4C8u;
    QTest::newRow("CRC-32 over 123456789") << "CRC-32" << 32 << 0xCBF43926u;
}

void tst_Checksum::catalogueCheckValues()
{
    QFETCH(QString, name);
    QFETCH(int, width);
    QFETCH(quint32, check);

    // The engine, the catalogue entry's own check field and the bitwise reference must all agree
    // on the same value.
    QCOMPARE(computeCrc(name, "123456789"), check);
    const CrcModel model = crcModel(name);
    QVERIFY(model.isValid());
    QCOMPARE(model.name, name);
    QCOMPARE(model.width, width);
    QCOMPARE(model.check, check);
    QCOMPARE(referenceCrc(model, "123456789"), check);
}

void tst_Checksum::tableEngineMatchesBitwiseDefinition_data()
{
    QTest::addColumn<QString>("name");
    for (const QString &name : crcModelNames())
        QTest::newRow(qPrintable(name)) << name;
}

void tst_Checksum::tableEngineMatchesBitwiseDefinition()
{
    // Lengths around the eight-byte stride of the fast path, and an unaligned start.
    QFETCH(QString, name);
    const CrcModel model = crcModel(name);
    // The fixed seed gives the same data on every run, so a failure can be reproduced.
    QRandomGenerator random(42);
    QByteArray data(300, Qt::Uninitialized);
    for (char &c : data)
        c = char(random.bounded(256));
    for (int offset : {0, 1, 3}) {
        for (int length : {1, 7, 8, 9, 15, 16, 17, 64, 257}) {
            // Offsets 1 and 3 move the start off alignment; the longest slice, 3 + 257 = 260
            // bytes, stays inside the 300-byte buffer.
            const QByteArrayView slice(data.constData() + offset, length);
            QCOMPARE(computeCrc(name, slice), referenceCrc(model, slice));
        }
    }
}

void tst_Checksum::emptyInputIsInitXorXorOut()
{
    // With no bytes fed, the result is init ^ xorOut; for CRC-16/MODBUS that is 0xFFFF.
    QCOMPARE(computeCrc(QStringLiteral("CRC-16/MODBUS"), QByteArrayView()), 0xFFFFu);
    for (const QString &name : crcModelNames()) {
        const CrcModel model = crcModel(name);
        QCOMPARE(computeCrc(name, QByteArrayView()), model.init ^ model.xorOut);
    }
}

void tst_Checksum::unknownModelName()
{
    // An unknown name gives an invalid model and a CRC of 0. Lookup is case-sensitive, so crc-32
    // counts as unknown.
    QVERIFY(!crcModel(QStringLiteral("CRC-64")).isValid());
    QCOMPARE(computeCrc(QStringLiteral("CRC-64"), "123456789"), 0u);
    QCOMPARE(computeCrc(QStringLiteral("crc-32"), "123456789"), 0u);
}

void tst_Checksum::appendChecksum_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("appended");

    const QByteArray digits("123456789");
    // The sum of ASCII 1..9 is 0x31 + ... + 0x39 = 477 = 0x1DD, kept modulo 256 as 0xDD. XORing
    // the same bytes gives 0x31.
    QTest::newRow("sum") << digits << 1 << QByteArray("\xdd");
    QTest::newRow("XOR") << digits << 2 << QByteArray("\x31");
    QTest::newRow("CRC-8") << digits << 3 << QByteArray("\xf4");
    // Multi-byte CRCs go least significant byte first: 0x4B37 becomes 37 4B, and 0xCBF43926
    // becomes 26 39 F4 CB.
    QTest::newRow("CRC-16/MODBUS low byte first") << digits << 4 << QByteArray("\x37\x4b");
    QTest::newRow("CRC-32 least significant byte first")
        << digits << 5 << QByteArray("\x26\x39\xf4\xcb");
    QTest::newRow("sum of one zero byte") << QByteArray(1, '\0') << 1 << QByteArray(1, '\0');
    QTest::newRow("XOR of one zero byte") << QByteArray(1, '\0') << 2 << QByteArray(1, '\0');
    // 0xFF + 0x02 = 0x101, which is truncated to 0x01.
    QTest::newRow("sum wraps modulo 256") << QByteArray("\xff\x02") << 1 << QByteArray("\x01");
    QTest::newRow("code 0 appends nothing") << digits << 0 << QByteArray();
    QTest::newRow("code 6 appends nothing") << digits << 6 << QByteArray();
    QTest::newRow("code -1 appends nothing") << digits << -1 << QByteArray();
    // With every valid code, an empty frame gets no checksum at all rather than the checksum of
    // zero bytes.
    for (int code = 1; code <= 5; ++code) {
        QTest::addRow("empty frame stays empty with code %d", code)
            << QByteArray() << code << QByteArray();
    }
}

void tst_Checksum::appendChecksum()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, code);
    QFETCH(QByteArray, appended);
    QCOMPARE(::appendChecksum(frame, code), frame + appended);
}

void tst_Checksum::selectorChoicesInOrder()
{
    const QList<ChecksumChoice> choices = checksumChoices();
    QCOMPARE(choices.size(), 6);
    const QStringList labels{"None",  "Checksum-8 (SUM)", "XOR (BCC)",
                             "CRC-8", "CRC-16/MODBUS",    "CRC-32"};
    for (int i = 0; i < choices.size(); ++i) {
        // Each choice's code equals its index, so None is code 0, matching the appendChecksum
        // codes used above.
        QCOMPARE(choices.at(i).code, i);
        QCOMPARE(choices.at(i).label, labels.at(i));
    }
}

QTEST_GUILESS_MAIN(tst_Checksum)
#include "tst_checksum.moc"
