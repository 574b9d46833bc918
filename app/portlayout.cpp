#include "app/portlayout.h"

#include <QtGlobal>

namespace PortLayout {

Cell cell(int index, int portsPerRow)
{
    const int perRow = qMax(1, portsPerRow);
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

} // namespace PortLayout
