#include "app/mainwindow.h"

#include "app/startup.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDebug>
#include <QSettings>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Veltrix[*]"));
    setWindowModified(false);
}

MainWindow::~MainWindow()
{
    QSettings settings(QString::fromLatin1(Startup::organization),
                       QString::fromLatin1(Startup::application));
    Startup::saveWindowGeometry(this, settings);
}

void MainWindow::startPorts(const QString &portName)
{
    Q_UNUSED(portName);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    qDebug() << QDateTime::currentDateTime() << "closeEvent...";
    hide();
    event->accept();
}
