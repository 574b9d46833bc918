#pragma once

#include <QDialog>

class QTableWidget;

// Read-only chart of the 128 ASCII codes: binary, decimal, hex, abbreviation or glyph and a
// short description of the control codes.
class AsciiCode : public QDialog
{
    Q_OBJECT
public:
    explicit AsciiCode(QWidget *parent = nullptr);

    // Cell texts of row `code`, exposed so the chart can be checked without scraping the table.
    static QString binaryText(int code);
    static QString hexText(int code);
    static QString abbreviation(int code);
    static QString description(int code);

private:
    void fillTable();

    QTableWidget *m_table = nullptr;
};
