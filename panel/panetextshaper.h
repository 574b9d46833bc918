#pragma once

#include <QString>
#include <QStringView>

// Turns display text into the text the receive pane takes, so that the pane stays fast whatever
// the device sends. A text document pays for every block (paragraph) it holds and lays out a
// whole block whenever it shows or changes it, so:
//  - a line longer than maxBlockLength is broken into blocks of that size (preferably after a
//    space, so hex rows end on whole bytes): a stream without line ends (hex, binary) would
//    otherwise grow one block of millions of characters;
//  - with groupLines, lines are joined into blocks of about groupLength characters through
//    soft line breaks (U+2028, shown and copied as line breaks), which cuts the block count of
//    a flood of short lines many times over.
// Line breaks are LF, CR LF and a lone CR (which the pane would otherwise take as a block break
// of its own); with dropCarriageReturns every CR is left out instead.
struct PaneShapeOptions
{
    bool groupLines = false;
    int maxBlockLength = 1024;
    int groupLength = 1024;
    bool dropCarriageReturns = false;
};

// Appends the shaped text to out. blockLength is the length of the pane's last block before the
// text (including what out already holds) and is advanced past it.
void appendShapedText(QString &out, QStringView text, int &blockLength,
                      const PaneShapeOptions &options);

// The same, returning the shaped text alone.
QString shapeForPane(QStringView text, int &blockLength, const PaneShapeOptions &options);
