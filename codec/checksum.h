#pragma once

// Send checksums appended to every outgoing frame, selected by a panel's SendChecksum code.

#include <QByteArray>
#include <QList>
#include <QString>

enum ChecksumCode : int {
    ChecksumNone = 0,
    ChecksumSum8 = 1,        // sum of all bytes modulo 256, 1 byte
    ChecksumXor = 2,         // XOR of all bytes, 1 byte
    ChecksumCrc8 = 3,        // CRC-8/SMBUS, 1 byte
    ChecksumCrc16Modbus = 4, // CRC-16/MODBUS, 2 bytes, low byte first
    ChecksumCrc32 = 5,       // CRC-32/ISO-HDLC, 4 bytes, least significant byte first
};

// Returns the frame with its checksum appended. An empty frame, code 0 and unknown codes append
// nothing. Taking the frame by value lets a caller that moves it in keep one buffer.
QByteArray appendChecksum(QByteArray frame, int checksumCode);

// The selector entries in display order, labels translated ("None", "Checksum-8 (SUM)", ...).
struct ChecksumChoice
{
    int code;
    QString label;
};
QList<ChecksumChoice> checksumChoices();
