#pragma once

#include <QMainWindow>

// The application window. It grows the port grid, menus and documents over time.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Opens portName in the first panel right after start-up.
    void startPorts(const QString &portName);

protected:
    void closeEvent(QCloseEvent *event) override;
};
