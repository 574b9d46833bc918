/*
 * Appends a checksum of one to four bytes, chosen by code, to an outgoing frame, and lists the
 * codes with translated labels for a selector. Sum and XOR are computed inline over the frame,
 * while the CRC variants call the table-driven engine. Multi-byte CRCs are appended least
 * significant byte first.
 */
#include "codec/checksum.h"

#include "codec/crcengine.h"

#include <QCoreApplication>

QByteArray appendChecksum(QByteArray frame, int checksumCode)
{
    // An empty frame stays empty, so nothing is sent that consists of a checksum alone.
    if (frame.isEmpty())
        return frame;
    switch (checksumCode) {
    case ChecksumSum8: {
        quint8 sum = 0;
        // std::as_const keeps the range-for from detaching a shared frame buffer before the
        // append.
        for (char byte : std::as_const(frame))
            sum = quint8(sum + quint8(byte));
        frame.append(char(sum));
        break;
    }
    case ChecksumXor: {
        quint8 bcc = 0;
        for (char byte : std::as_const(frame))
            bcc ^= quint8(byte);
        frame.append(char(bcc));
        break;
    }
    case ChecksumCrc8:
        frame.append(char(crc8Smbus(frame)));
        break;
    case ChecksumCrc16Modbus: {
        const quint16 crc = crc16Modbus(frame);
        // Low byte first: a CRC of 0x4B37 appends 0x37, then 0x4B.
        frame.append(char(crc & 0xFF));
        frame.append(char(crc >> 8));
        break;
    }
    case ChecksumCrc32: {
        const quint32 crc = crc32IsoHdlc(frame);
        // Shifts 0, 8, 16 and 24 emit the least significant byte first, so 0xCBF43926 becomes 26
        // 39 F4 CB.
        for (int shift = 0; shift < 32; shift += 8)
            frame.append(char((crc >> shift) & 0xFF));
        break;
    }
    default:
        break;
    }
    return frame;
}

QList<ChecksumChoice> checksumChoices()
{
    return {
        {ChecksumNone, QCoreApplication::translate("Checksum", "None")},
        {ChecksumSum8, QCoreApplication::translate("Checksum", "Checksum-8 (SUM)")},
        {ChecksumXor, QCoreApplication::translate("Checksum", "XOR (BCC)")},
        {ChecksumCrc8, QCoreApplication::translate("Checksum", "CRC-8")},
        {ChecksumCrc16Modbus, QCoreApplication::translate("Checksum", "CRC-16/MODBUS")},
        {ChecksumCrc32, QCoreApplication::translate("Checksum", "CRC-32")},
    };
}
