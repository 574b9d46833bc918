#pragma once

// The one hex parser and the one hex renderer of the system, and the line-ending rewrite of an
// outgoing text frame. Pure functions without failures: every input yields an output.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Line-ending codes, shared by the send and the receive selectors.
enum LineEndingCode : int {
    LineEndingCr = 1,   // every LF becomes CR
    LineEndingLf = 2,   // unchanged
    LineEndingCrLf = 3, // CR inserted before every LF
    LineEndingLfCr = 4, // CR inserted after every LF
};

// Pairs of hex digits to bytes. A space is skipped only where a byte would begin; a lone trailing
// digit is dropped; any non-hex unit inside a pair counts as nibble 0.
QByteArray hexTextToBytes(QStringView text);

// Two upper-case digits and one space per byte ("0A 1B FF "); empty bytes give an empty text.
QString bytesToHexText(QByteArrayView bytes);

// Rewrites every LF of the frame for the given code; unknown codes leave the bytes unchanged.
QByteArray applyLineEnding(QByteArray bytes, int lineEndingCode);
