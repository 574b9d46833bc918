#pragma once

#include <QString>
#include <QStringView>

// Turns display text into the text the receive pane takes, so that the pane stays fast whatever
// the device sends. The pane measures its last line again whenever text is appended to it, so
// a line longer than maxBlockLength is broken into lines of that size (preferably after a space,
// so hex rows end on whole bytes): a stream without line ends (hex, binary) would otherwise grow
// one line of millions of characters. Line breaks are LF, CR LF and a lone CR (which the pane
// would otherwise show as a character); all become LF, and with dropCarriageReturns every CR is
// left out instead.
struct PaneShapeOptions
{
    int maxBlockLength = 1024;
    bool dropCarriageReturns = false;
};

// Appends the shaped text to out. blockLength is the length of the pane's last block before the
// text (including what out already holds) and is advanced past it.
void appendShapedText(QString &out, QStringView text, int &blockLength,
                      const PaneShapeOptions &options);

// The same, returning the shaped text alone.
QString shapeForPane(QStringView text, int &blockLength, const PaneShapeOptions &options);
