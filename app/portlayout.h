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

// The layout command that gives a stored column count: all panels in one row first, then one
// per row, two per row, else Custom.
Kind kindForColumns(int portsPerRow, int portCount);

// Rows and columns a grid of portCount panels fills, the ones that share the window's space.
int rowsInUse(int portCount, int portsPerRow);
int columnsInUse(int portCount, int portsPerRow);

} // namespace PortLayout
