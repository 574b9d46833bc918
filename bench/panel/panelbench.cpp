// One port panel in a window of its own, opened on a pseudo-terminal or a TCP port, for the
// flood harness bench/flood/flood.py. With --report it keeps a small file up to date: whether the
// connection opened, the panel's X11 window, the Rx counter, the bytes not yet shown and the end
// of the receive pane, from which the harness checks that every byte arrived.
// With --console a cloud console watches the panel, as when a viewer is on the web page.
// --log FILE records the traffic into FILE (no hourly time lines), so that the harness can check
// the log byte for byte. --serial given several times opens one panel per device, side by side
// in one window (four to a row); the report then counts all of them, shows the first panel's end,
// and FILE.panels lists every panel (see writePanelReport).

#include "cloud/accountsession.h"
#include "cloud/cloudconsoleservice.h"
#include "connection/connectionsettings.h"
#include "panel/panelconsole.h"
#include "panel/receivepane.h"
#include "panel/serialportwidget.h"
#include "settings/formatsetting.h"

#include <QApplication>
#include <QGridLayout>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>

#include <numeric>

namespace {
QString paneTail(const ReceivePane *pane, int characters)
{
    const PaneText &text = pane->text();
    return text.slice(text.end() - characters, text.end()).toString();
}

// One line per panel: "panel=<i> rx=<n> queued=<n> tail=<hex of the UTF-8 of the pane's end>".
QByteArray panelReport(const QList<SerialPortWidget *> &panels)
{
    QByteArray report;
    for (int i = 0; i < panels.size(); ++i) {
        const SerialPortWidget *panel = panels.at(i);
        report += "panel=" + QByteArray::number(i) + " rx=" + QByteArray::number(panel->rxCount())
                  + " queued=" + QByteArray::number(panel->queuedBytes()) + " tail="
                  + paneTail(panel->form().textBrowser, 200).toUtf8().toHex() + '\n';
    }
    return report;
}

void writeFile(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(content);
        file.commit();
    }
}
} // namespace

int main(int argc, char **argv)
{
    // The console signs in with a made-up token; that must not reach the user's settings.
    QTemporaryDir settingsHome;
    qputenv("XDG_CONFIG_HOME", settingsHome.path().toLocal8Bit());
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("serial"),
                      QStringLiteral("Serial device to open; several (repeated or comma-separated): one "
                                     "panel each in a grid."),
                      QStringLiteral("path")});
    parser.addOption({QStringLiteral("log"),
                      QStringLiteral("Record the traffic into this file (several panels: "
                                     "file.<panel number>)."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("tcp"), QStringLiteral("TCP peer to connect to."),
                      QStringLiteral("host:port")});
    parser.addOption({QStringLiteral("hex"), QStringLiteral("Show received data as hex.")});
    parser.addOption({QStringLiteral("time"), QStringLiteral("Display Time on.")});
    parser.addOption({QStringLiteral("color"), QStringLiteral("Colour received and sent text.")});
    parser.addOption({QStringLiteral("buffer"), QStringLiteral("Display buffer in characters."),
                      QStringLiteral("n")});
    parser.addOption({QStringLiteral("report"), QStringLiteral("File kept up to date with the "
                                                               "Rx counter and the pane's end."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("console"),
                      QStringLiteral("A watching cloud console takes the panel's traffic (its "
                                     "uploads go to a service that is not there).")});
    parser.process(app);

    // Several devices: the option repeated, or one comma-separated list.
    QStringList serialPorts;
    for (const QString &value : parser.values(QStringLiteral("serial")))
        serialPorts += value.split(QLatin1Char(','), Qt::SkipEmptyParts);
    const int panelCount = qMax(1, int(serialPorts.size()));
    QWidget grid;
    auto *gridLayout = new QGridLayout(&grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    QList<SerialPortWidget *> panels;
    for (int i = 0; i < panelCount; ++i) {
        auto *panel = new SerialPortWidget(i, panelCount > 1 ? &grid : nullptr);
        panels.append(panel);
        if (panelCount > 1)
            gridLayout->addWidget(panel, i / 4, i % 4);
    }
    SerialPortWidget &panel = *panels.first();
    QWidget &window = panelCount > 1 ? grid : panel;

    FormatSetting format = panel.formatSetting();
    if (parser.isSet(QStringLiteral("hex")))
        format.ReceiveMsgForamt = MsgHex;
    format.DisplayMsgTime = parser.isSet(QStringLiteral("time"));
    format.FormatDisplayColor = parser.isSet(QStringLiteral("color"));
    if (parser.isSet(QStringLiteral("buffer")))
        format.DisplayBufferSize = parser.value(QStringLiteral("buffer")).toInt();
    const QString logPath = parser.value(QStringLiteral("log"));

    ConnectionSettings settings = panel.connectionSettings();
    if (parser.isSet(QStringLiteral("tcp"))) {
        const QStringList parts = parser.value(QStringLiteral("tcp")).split(QLatin1Char(':'));
        settings.connMode = ConnTcpClient;
        settings.targetHost = parts.value(0);
        settings.targetPort = parts.value(1).toInt();
        settings.name = QStringLiteral("TCP/UDP");
    } else {
        settings.connMode = ConnSerial;
        settings.baudRate = 921600;
    }
    for (int i = 0; i < panelCount; ++i) {
        FormatSetting panelFormat = format;
        if (!logPath.isEmpty()) {
            panelFormat.LogSaveFlag = true;
            panelFormat.NeedHourTimeStamp = false;
            panelFormat.LogFilePath =
                panelCount > 1 ? logPath + QLatin1Char('.') + QString::number(i) : logPath;
            panelFormat.ResolvedLogFilePath = panelFormat.LogFilePath;
        }
        panels[i]->setFormatSetting(panelFormat);
        ConnectionSettings panelSettings = settings;
        if (settings.connMode == ConnSerial)
            panelSettings.name = serialPorts.value(i);
        panels[i]->setConnectionSettings(panelSettings);
    }
    if (panelCount > 1)
        window.resize(1600, 1000);
    else
        window.resize(1200, 800);
    window.show();
    for (SerialPortWidget *each : panels)
        each->setSplitterSizes(panelCount > 1 ? QList<int>{0, 400} : QList<int>{250, 950});
    CloudConsoleService console;
    if (parser.isSet(QStringLiteral("console"))) {
        qputenv("VTX_HOST", "http://127.0.0.1:9");
        AccountSession::instance()->applySignInReply(
            {{QStringLiteral("access_token"), QStringLiteral("bench")},
             {QStringLiteral("expires_in"), 86400}});
        console.setCid(QStringLiteral("00000000-0000-0001-a00b-000000000000"));
        console.setPanelProvider([&panel] { return QList<ConsolePort *>{panel.console()}; });
        console.attachPanel(panel.console());
        console.setEnabled(true);
        console.onConsoleResponse({{QStringLiteral("status"), true},
                                   {QStringLiteral("watching"), true}});
    }
    bool opened = true;
    for (int i = 0; i < panelCount; ++i) {
        if (panels[i]->openConnection(settings.connMode == ConnSerial ? serialPorts.value(i)
                                                                      : QString()))
            continue;
        opened = false;
        qWarning("could not open the connection: %s", qPrintable(panels[i]->lastError()));
    }

    // With VTX_PANEL_STATS set, report every pass of the event loop that took long.
    QTimer stallProbe;
    QElapsedTimer sinceProbe;
    if (qEnvironmentVariableIsSet("VTX_PANEL_STATS")) {
        sinceProbe.start();
        QObject::connect(&stallProbe, &QTimer::timeout, [&] {
            const qint64 ms = sinceProbe.restart();
            if (ms > 25)
                qWarning("stall %lld ms", ms);
        });
        stallProbe.start(5);
    }

    const QString reportPath = parser.value(QStringLiteral("report"));
    QTimer reporter;
    QString lastReport;
    const auto writeReport = [&] {
        const QString report =
            QStringLiteral("open=%1 window=%2 rx=%3 queued=%4 dropped=%5\n%6\n")
                .arg(opened ? 1 : 0)
                .arg(quint64(window.winId()))
                .arg(std::accumulate(panels.begin(), panels.end(), quint64(0),
                                     [](quint64 sum, SerialPortWidget *p) { return sum + p->rxCount(); }))
                .arg(std::accumulate(panels.begin(), panels.end(), qint64(0),
                                     [](qint64 sum, SerialPortWidget *p) { return sum + p->queuedBytes(); }))
                .arg(std::accumulate(panels.begin(), panels.end(), qint64(0),
                                     [](qint64 sum, SerialPortWidget *p) { return sum + p->droppedBytes(); }))
                .arg(paneTail(panel.form().textBrowser, 400));
        if (report == lastReport)
            return;
        lastReport = report;
        // Panels first: whoever sees the totals complete finds the panels complete too.
        if (panelCount > 1)
            writeFile(reportPath + QStringLiteral(".panels"), panelReport(panels));
        writeFile(reportPath, report.toUtf8());
    };
    QObject::connect(&reporter, &QTimer::timeout, writeReport);
    if (!reportPath.isEmpty()) {
        reporter.start(250);
        QTimer::singleShot(0, &reporter, writeReport);
    }
    return app.exec();
}
