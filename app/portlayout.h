#pragma once

// Where the panels of the main window's grid go.
namespace PortLayout {

inline constexpr int maxPorts = 16;

enum class Kind { Horizontal, Vertical, Grid, Custom };

struct Cell
{
    int row = 0;
    int column = 0;
};

// Panel `index` of a grid with `portsPerRow` panels in each row (at least one).
Cell cell(int index, int portsPerRow);

// Panels per row for a layout command: all in one row, one per row, two per row, or the value
// the user chose for Custom.
int portsPerRow(Kind kind, int portCount, int customValue);

} // namespace PortLayout
