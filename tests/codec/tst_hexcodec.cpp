/*
 * Tests the hex text codec and send-frame assembly. hexTextToBytes reads pairs of hex digits. A
 * space before a pair is skipped, but any other non-digit, or a space inside a pair, counts as
 * nibble 0, and a lone final digit is dropped. bytesToHexText writes upper-case pairs, each
 * followed by a space. prepareSendFrame builds the outgoing bytes from FormatSetting: UTF-8 text
 * with line endings applied, or hex digits with an optional // comment. It then appends the
 * selected checksum over the whole frame and hands back the text to display.
 */
#include "codec/hexcodec.h"
#include "codec/sendframe.h"
#include "settings/formatsetting.h"

#include <QTest>

class tst_HexCodec : public QObject
{
    Q_OBJECT

private slots:
    void hexTextToBytes_data();
    void hexTextToBytes();
    void hexTextToBytesOfLongText();
    void bytesToHexText_data();
    void bytesToHexText();
    void hexRoundTripOfEveryByte();
    void applyLineEnding_data();
    void applyLineEnding();
    void textFrame_data();
    void textFrame();
    void hexFrame_data();
    void hexFrame();
    void emptyTextLeavesDisplayTextAlone();
    void selectorChoicesInOrder();
};

void tst_HexCodec::hexTextToBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("spaced pairs") << "01 02 ff" << QByteArray::fromHex("0102ff");
    QTest::newRow("packed pairs") << "0102FF" << QByteArray::fromHex("0102ff");
    QTest::newRow("mixed case") << "aB Cd" << QByteArray::fromHex("abcd");
    QTest::newRow("lone trailing digit is dropped") << "010" << QByteArray::fromHex("01");
    // '1' starts a pair and the space inside it is nibble 0, giving 0x10; the final '2' has no
    // partner and is dropped.
    QTest::newRow("space inside a pair counts as nibble 0 and the trailing digit is dropped")
        << "1 2" << QByteArray::fromHex("10");
    // AB is read first. The LF then starts a pair as nibble 0, so with 'C' it gives 0x0C, and the
    // lone 'D' is dropped.
    QTest::newRow("line break is not skipped") << "AB\nCD" << QByteArray::fromHex("ab0c");
    // The tab is nibble 0 and '1' completes the pair, giving 0x01.
    QTest::newRow("tab is not skipped") << "\t1" << QByteArray::fromHex("01");
    QTest::newRow("letters beyond F count as 0") << "GG" << QByteArray::fromHex("00");
    QTest::newRow("several spaces between bytes") << "  01   02  " << QByteArray::fromHex("0102");
    // The first CJK character is nibble 0 with '1', giving 0x01. The space before '2' is skipped,
    // and '2' pairs with the second CJK character to give 0x20.
    QTest::newRow("non-Latin-1 characters count as 0") << QString::fromUtf8("\xe4\xb8\xad"
                                                                            "1 2\xe4\xb8\xad")
                                                       << QByteArray::fromHex("0120");
    // The emoji is two UTF-16 units, each counted as nibble 0, so it gives one 0x00 byte.
    QTest::newRow("surrogate pair is two units")
        << QString::fromUtf8("\xf0\x9f\x98\x80") << QByteArray::fromHex("00");
    QTest::newRow("empty text") << QString() << QByteArray();
    QTest::newRow("only spaces") << "   " << QByteArray();
    QTest::newRow("single digit") << "7" << QByteArray();
}

void tst_HexCodec::hexTextToBytes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(::hexTextToBytes(text), bytes);
}

void tst_HexCodec::hexTextToBytesOfLongText()
{
    // Megabytes of pasted hex must parse in one go, without a lost byte.
    QByteArray expected(1 << 20, Qt::Uninitialized);
    // Multiplying by 7, which shares no factor with 256, and truncating to char cycles through all
    // 256 values, so every byte occurs.
    for (int i = 0; i < expected.size(); ++i)
        expected[i] = char(i * 7);
    const QString text = QString::fromLatin1(expected.toHex(' '));
    QCOMPARE(::hexTextToBytes(text), expected);
    // bytesToHexText leaves a space after the last byte, which toHex(' ') does not, hence the
    // appended space.
    QCOMPARE(::bytesToHexText(expected), QString::fromLatin1(expected.toHex(' ').toUpper() + ' '));
}

void tst_HexCodec::bytesToHexText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("upper-case digits, a space after every byte")
        << QByteArray::fromHex("0a1bff") << "0A 1B FF ";
    QTest::newRow("one byte") << QByteArray(1, '\0') << "00 ";
    QTest::newRow("empty bytes give empty text") << QByteArray() << QString();
}

void tst_HexCodec::bytesToHexText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(::bytesToHexText(bytes), text);
}

void tst_HexCodec::hexRoundTripOfEveryByte()
{
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    // Lengths 255 and 256 make the round trip cover every byte value, including 0x00 and 0xFF.
    for (int length : {1, 2, 3, 7, 255, 256}) {
        const QByteArray bytes = all.left(length);
        QCOMPARE(::hexTextToBytes(::bytesToHexText(bytes)), bytes);
    }
}

void tst_HexCodec::applyLineEnding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("expected");

    // Code 1 turns each LF into CR, 2 keeps LF, 3 puts CR before each LF, and 4 puts CR after each
    // LF; any other code returns the bytes unchanged.
    QTest::newRow("CR replaces every LF") << QByteArray("A\nB\n") << 1 << QByteArray("A\rB\r");
    QTest::newRow("LF leaves bytes") << QByteArray("A\nB\n") << 2 << QByteArray("A\nB\n");
    QTest::newRow("CR LF before every LF, consecutive LFs included")
        << QByteArray("A\n\nB") << 3 << QByteArray("A\r\n\r\nB");
    QTest::newRow("LF CR after every LF") << QByteArray("\nA\n") << 4 << QByteArray("\n\rA\n\r");
    QTest::newRow("no LF at all") << QByteArray("AB") << 3 << QByteArray("AB");
    QTest::newRow("unknown code 0") << QByteArray("A\n") << 0 << QByteArray("A\n");
    QTest::newRow("unknown code 9") << QByteArray("A\n") << 9 << QByteArray("A\n");
}

void tst_HexCodec::applyLineEnding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, code);
    QFETCH(QByteArray, expected);
    QCOMPARE(::applyLineEnding(bytes, code), expected);
}

void tst_HexCodec::textFrame_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("autoFeed");
    QTest::addColumn<int>("lineEnding");
    QTest::addColumn<int>("checksum");
    QTest::addColumn<QByteArray>("frame");

    // With auto feed and no typed LF, the ending is appended once, so AT becomes AT followed by
    // the ending.
    QTest::newRow("AT with CR LF") << "AT" << true << 3 << 0 << QByteArray("AT\r\n");
    QTest::newRow("AT with CR") << "AT" << true << 1 << 0 << QByteArray("AT\r");
    QTest::newRow("AT with LF CR") << "AT" << true << 4 << 0 << QByteArray("AT\n\r");
    QTest::newRow("AT with LF") << "AT" << true << 2 << 0 << QByteArray("AT\n");
    QTest::newRow("every typed LF gets the ending")
        << "A\nB" << true << 3 << 0 << QByteArray("A\r\nB\r\n");
    // A final typed LF already ends the line, so only that LF is converted and no second ending is
    // added.
    QTest::newRow("text ending with LF gets no second LF")
        << "AT\n"
        << true << 3 << 0 << QByteArray("AT\r\n");
    QTest::newRow("without auto feed typed LFs go as LF")
        << "A\nB" << false << 3 << 0 << QByteArray("A\nB");
    QTest::newRow("text is sent as UTF-8")
        << QString::fromUtf8("\xc3\xa9") << false << 0 << 0 << QByteArray("\xc3\xa9");
    // The line ending is added before the checksum: the digit sum 0xDD plus CR (0x0D) gives 0xEA.
    QTest::newRow("checksum covers the line ending")
        << "123456789" << true << 1 << 1 << QByteArray("123456789\r\xea");
    QTest::newRow("CRC-16/MODBUS low byte first")
        << "123456789" << false << 0 << 4 << QByteArray("123456789\x37\x4b");
}

void tst_HexCodec::textFrame()
{
    QFETCH(QString, text);
    QFETCH(bool, autoFeed);
    QFETCH(int, lineEnding);
    QFETCH(int, checksum);
    QFETCH(QByteArray, frame);

    FormatSetting format;
    format.TxAutoFeedLine = autoFeed;
    format.TxLineEndingMode = lineEnding;
    format.SendChecksum = checksum;
    QString display;
    // In text mode the display string is the text exactly as typed.
    QCOMPARE(prepareSendFrame(text, false, format, &display), frame);
    QCOMPARE(display, text);
}

void tst_HexCodec::hexFrame_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("formatSend");
    QTest::addColumn<int>("checksum");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("display");

    QTest::newRow("comment keeps its leading space")
        << "01 02 // reply" << true << 0 << QByteArray::fromHex("0102") << "01 02 // reply";
    // Only the first comment piece is shown: 0102//a//b sends 01 02 and displays 01 02 //a.
    QTest::newRow("pieces after a second comment marker are not shown")
        << "0102//a//b" << true << 0 << QByteArray::fromHex("0102") << "01 02 //a";
    QTest::newRow("without Format Send the text is shown as typed")
        << "0102//a//b" << false << 0 << QByteArray::fromHex("0102") << "0102//a//b";
    QTest::newRow("normalised without comment")
        << "a1b2 c" << true << 0 << QByteArray::fromHex("a1b2") << "A1 B2 ";
    // Text that starts with // has no hex part, so the frame is empty. Even code 5 (CRC-32)
    // appends nothing, and the text is shown as typed.
    QTest::newRow("text starting with a comment is an empty frame without checksum")
        << "//only a note" << true << 5 << QByteArray() << "//only a note";
    QTest::newRow("odd digit count drops the last digit")
        << "010" << false << 0 << QByteArray::fromHex("01") << "010";
    // Hex frames never get a line ending, even with auto feed and CR LF selected; 0x41 is sent as
    // A.
    QTest::newRow("no line ending even with auto feed")
        << "41" << true << 0 << QByteArray("A") << "41 ";
    // Digits after // are not parsed. XOR (code 2) over the single byte 01 is 01.
    QTest::newRow("comment digits are never sent")
        << "01 //02" << false << 2 << QByteArray::fromHex("0101") << "01 //02";
    QTest::newRow("CRC-32 least significant byte first")
        << "31 32 33 34 35 36 37 38 39" << false << 5 << QByteArray("123456789\x26\x39\xf4\xcb")
        << "31 32 33 34 35 36 37 38 39";
}

void tst_HexCodec::hexFrame()
{
    QFETCH(QString, text);
    QFETCH(bool, formatSend);
    QFETCH(int, checksum);
    QFETCH(QByteArray, frame);
    QFETCH(QString, display);

    FormatSetting format;
    format.FormatSend = formatSend;
    format.SendChecksum = checksum;
    format.TxAutoFeedLine = true;
    format.TxLineEndingMode = 3;
    // The non-empty start value shows that hex mode overwrites the display string. The later call
    // without a display pointer must give the same frame.
    QString shown = QStringLiteral("untouched");
    QCOMPARE(prepareSendFrame(text, true, format, &shown), frame);
    QCOMPARE(shown, display);
    QCOMPARE(prepareSendFrame(text, true, format), frame);
}

void tst_HexCodec::emptyTextLeavesDisplayTextAlone()
{
    FormatSetting format;
    format.TxAutoFeedLine = true;
    format.TxLineEndingMode = 3;
    format.SendChecksum = 1;
    for (bool hex : {false, true}) {
        QString shown = QStringLiteral("previous");
        // Empty input produces no bytes, no line ending and no checksum, and it leaves the display
        // string untouched in both modes.
        QCOMPARE(prepareSendFrame(QString(), hex, format, &shown), QByteArray());
        QCOMPARE(shown, QStringLiteral("previous"));
    }
}

void tst_HexCodec::selectorChoicesInOrder()
{
    const QList<LineEndingChoice> choices = lineEndingChoices();
    QCOMPARE(choices.size(), 4);
    // Line-ending codes start at 1, matching the applyLineEnding codes, whereas checksum choices
    // start at code 0.
    QCOMPARE(choices.at(0).code, 1);
    QCOMPARE(choices.at(0).label, QStringLiteral("CR (\\r)"));
    QCOMPARE(choices.at(3).code, 4);
    QCOMPARE(choices.at(3).label, QStringLiteral("LR & CR (\\n\\r)"));
}

QTEST_GUILESS_MAIN(tst_HexCodec)
#include "tst_hexcodec.moc"
