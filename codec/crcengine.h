#pragma once

// The CRC catalogue offered by the toolbox's calculator, and fast table-driven CRC computation
// (also used by the send checksums). Tables are built once per model on first use.

#include <QByteArrayView>
#include <QString>
#include <QStringList>

struct CrcModel
{
    QString name;     // catalogue name, e.g. "CRC-16/MODBUS"; empty for an unknown name
    int width = 0;    // 0 for an unknown name
    quint32 poly = 0; // normal (unreflected) form
    quint32 init = 0;
    quint32 xorOut = 0;
    bool refIn = false;
    bool refOut = false;
    quint32 check = 0; // CRC of the ASCII bytes 123456789

    bool isValid() const { return width > 0; }
};

// Catalogue names in the selector's order.
QStringList crcModelNames();

// The model's parameters; an invalid (width 0) model for a name not in the catalogue.
CrcModel crcModel(const QString &name);

// CRC of the bytes in the model's low `width` bits; 0 for a name not in the catalogue.
quint32 computeCrc(const QString &name, QByteArrayView bytes);

// Direct entry points for the hot paths, without a name lookup.
quint8 crc8Smbus(QByteArrayView bytes);
quint16 crc16Modbus(QByteArrayView bytes);
quint32 crc32IsoHdlc(QByteArrayView bytes);
