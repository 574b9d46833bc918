/*
 * Pure integer helpers that map panel indices to grid cells and layout commands to panels per row,
 * filling each row left to right. A per-row value below 1 is treated as 1, so none of them divides
 * by zero.
 */
#include "app/portlayout.h"

#include <QtGlobal>

namespace PortLayout {

Cell cell(int index, int portsPerRow)
{
    const int perRow = qMax(1, portsPerRow);
    // Example: index 7 at 3 per row gives row 2, column 1.
    return {index / perRow, index % perRow};
}

int portsPerRow(Kind kind, int portCount, int customValue)
{
    switch (kind) {
    case Kind::Horizontal:
        return qMax(1, portCount);
    case Kind::Vertical:
        return 1;
    case Kind::Grid:
        return 2;
    case Kind::Custom:
        return qBound(1, customValue, maxPorts);
    }
    return 1;
}

Kind kindForColumns(int portsPerRow, int portCount)
{
    // Horizontal is tested first, so 1 panel at 1 per row gives Horizontal rather than Vertical,
    // and 2 panels at 2 per row give Horizontal rather than Grid.
    if (portsPerRow == portCount)
        return Kind::Horizontal;
    if (portsPerRow == 1)
        return Kind::Vertical;
    if (portsPerRow == 2)
        return Kind::Grid;
    return Kind::Custom;
}

int rowsInUse(int portCount, int portsPerRow)
{
    const int perRow = qMax(1, portsPerRow);
    // Ceiling division: 5 panels at 2 per row need 3 rows.
    return (portCount + perRow - 1) / perRow;
}

int columnsInUse(int portCount, int portsPerRow)
{
    // Example: 3 panels at 4 per row fill only 3 columns.
    return qMin(qMax(1, portsPerRow), portCount);
}

} // namespace PortLayout
