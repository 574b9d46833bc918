/*
 * Builds a fixed catalogue of eight CRC models, with their lookup tables, once on first use. It
 * computes CRCs either by name, through a linear search, or through three direct entries that
 * index the catalogue by position. The CatalogueIndex values must therefore match the order of the
 * catalogue constructor's list. Every result is masked to the model's width.
 */
#include "codec/crcengine.h"

#include <QtEndian>

#include <array>

namespace {

// Mirrors the low width bits, so bit i moves to width-1-i. For width 4, 0b0011 becomes 0b1100.
// Bits above width are dropped.
quint32 reflectBits(quint32 value, int width)
{
    quint32 result = 0;
    for (int i = 0; i < width; ++i) {
        if (value & (1u << i))
            result |= 1u << (width - 1 - i);
    }
    return result;
}

quint32 widthMask(int width)
{
    // Width 32 is handled apart, since shifting 1u by 32 is undefined.
    return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
}

// A catalogue model with its lookup tables. Reflected models get eight tables so long inputs are
// processed eight bytes per step (slicing-by-8); the normal-direction model uses the first table
// on a register kept in the top bits of a 32-bit word.
struct CrcEngine
{
    CrcModel model;
    std::array<std::array<quint32, 256>, 8> tables{};

    explicit CrcEngine(const CrcModel &m)
        : model(m)
    {
        // Reflected models shift right with the register in the low bits, so the polynomial is
        // reflected first: 0x8005 at width 16 becomes 0xA001.
        if (model.refIn) {
            const quint32 poly = reflectBits(model.poly, model.width);
            for (quint32 i = 0; i < 256; ++i) {
                quint32 reg = i;
                for (int bit = 0; bit < 8; ++bit)
                    reg = (reg & 1) ? (reg >> 1) ^ poly : reg >> 1;
                tables[0][i] = reg;
            }
            // Table k holds the effect of a byte followed by k zero bytes: one more byte step
            // applied to table k-1. This lets compute fold eight bytes with t[7] down to t[0].
            for (int k = 1; k < 8; ++k) {
                for (int i = 0; i < 256; ++i) {
                    const quint32 prev = tables[k - 1][i];
                    tables[k][i] = (prev >> 8) ^ tables[0][prev & 0xFF];
                }
            }
        } else {
            // Normal models are aligned to the top of a 32-bit register, so a single bit-31 test
            // serves every width. For CRC-8, 0x07 becomes 0x07000000.
            const quint32 poly = model.poly << (32 - model.width);
            for (quint32 i = 0; i < 256; ++i) {
                quint32 reg = i << 24;
                for (int bit = 0; bit < 8; ++bit)
                    reg = (reg & 0x80000000u) ? (reg << 1) ^ poly : reg << 1;
                tables[0][i] = reg;
            }
        }
    }

    quint32 compute(QByteArrayView bytes) const
    {
        const auto *p = reinterpret_cast<const uchar *>(bytes.data());
        qsizetype n = bytes.size();
        quint32 result;
        if (model.refIn) {
            // init is given in normal form and must be reflected into the register's orientation.
            quint32 reg = reflectBits(model.init, model.width);
            const auto &t = tables;
            while (n >= 8) {
                // The register is XORed into the first four bytes read little-endian, pairing its
                // low byte with the first data byte as the byte loop does.
                const quint32 one = reg ^ qFromLittleEndian<quint32>(p);
                const quint32 two = qFromLittleEndian<quint32>(p + 4);
                reg = t[7][one & 0xFF] ^ t[6][(one >> 8) & 0xFF] ^ t[5][(one >> 16) & 0xFF] ^
                      t[4][one >> 24] ^ t[3][two & 0xFF] ^ t[2][(two >> 8) & 0xFF] ^
                      t[1][(two >> 16) & 0xFF] ^ t[0][two >> 24];
                p += 8;
                n -= 8;
            }
            // The remaining zero to seven bytes go one at a time.
            while (n-- > 0)
                reg = t[0][(reg ^ *p++) & 0xFF] ^ (reg >> 8);
            result = model.refOut ? reg : reflectBits(reg, model.width);
        } else {
            const int shift = 32 - model.width;
            quint32 reg = model.init << shift;
            const auto &t = tables[0];
            while (n-- > 0)
                reg = (reg << 8) ^ t[(reg >> 24) ^ *p++];
            // This brings the width-bit result down from the top of the register.
            reg >>= shift;
            result = model.refOut ? reflectBits(reg, model.width) : reg;
        }
        return (result ^ model.xorOut) & widthMask(model.width);
    }
};

// Positions in engines of the models used by the direct entry points.
enum CatalogueIndex { Crc8Index = 4, Crc16ModbusIndex = 5, Crc32Index = 7, CatalogueSize = 8 };

struct Catalogue
{
    std::array<CrcEngine, CatalogueSize> engines;

    // Each row gives name, width, poly, init, xorOut, refIn, refOut and check.
    Catalogue()
        : engines{{
              CrcEngine({QStringLiteral("CRC-4/ITU"), 4, 0x3, 0x0, 0x0, true, true, 0x7}),
              CrcEngine({QStringLiteral("CRC-5/ITU"), 5, 0x15, 0x00, 0x00, true, true, 0x07}),
              CrcEngine({QStringLiteral("CRC-5/USB"), 5, 0x05, 0x1F, 0x1F, true, true, 0x19}),
              CrcEngine({QStringLiteral("CRC-6/ITU"), 6, 0x03, 0x00, 0x00, true, true, 0x06}),
              CrcEngine({QStringLiteral("CRC-8"), 8, 0x07, 0x00, 0x00, false, false, 0xF4}),
              CrcEngine({QStringLiteral("CRC-16/MODBUS"), 16, 0x8005, 0xFFFF, 0x0000, true, true,
                         0x4B37}),
              CrcEngine(
                  {QStringLiteral("CRC-16/USB"), 16, 0x8005, 0xFFFF, 0xFFFF, true, true, 0xB4C8}),
              CrcEngine({QStringLiteral("CRC-32"), 32, 0x04C11DB7, 0xFFFFFFFF, 0xFFFFFFFF, true,
                         true, 0xCBF43926}),
          }}
    {
    }

    const CrcEngine *find(const QString &name) const
    {
        for (const CrcEngine &engine : engines) {
            if (engine.model.name == name)
                return &engine;
        }
        return nullptr;
    }
};

const Catalogue &catalogue()
{
    // A function-local static builds all eight tables on the first call, and C++ makes that
    // initialisation thread-safe.
    static const Catalogue instance;
    return instance;
}

} // namespace

QStringList crcModelNames()
{
    QStringList names;
    for (const CrcEngine &engine : catalogue().engines)
        names.append(engine.model.name);
    return names;
}

CrcModel crcModel(const QString &name)
{
    const CrcEngine *engine = catalogue().find(name);
    return engine ? engine->model : CrcModel();
}

quint32 computeCrc(const QString &name, QByteArrayView bytes)
{
    const CrcEngine *engine = catalogue().find(name);
    return engine ? engine->compute(bytes) : 0;
}

quint8 crc8Smbus(QByteArrayView bytes)
{
    // The narrowing cast loses nothing, because compute already masks the result to width 8.
    return quint8(catalogue().engines[Crc8Index].compute(bytes));
}

quint16 crc16Modbus(QByteArrayView bytes)
{
    return quint16(catalogue().engines[Crc16ModbusIndex].compute(bytes));
}

quint32 crc32IsoHdlc(QByteArrayView bytes)
{
    return catalogue().engines[Crc32Index].compute(bytes);
}
