// One port panel in a window of its own, opened on a pseudo-terminal or a TCP port, for the
// flood harness bench/flood/flood.py; or one panel per device in a grid (--serial a,b,...). With --report it keeps a small file up to date: whether the
// connection opened, the panel's X11 window, the Rx counter, the bytes not yet shown and the end
// of the receive pane, from which the harness checks that every byte arrived.
// With --console a cloud console watches the panel, as when a viewer is on the web page.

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
#include <QTextCursor>
#include <QTimer>

namespace {
QString paneTail(const ReceivePane *pane, int characters)
{
    QTextCursor cursor(pane->document());
    cursor.movePosition(QTextCursor::End);
    cursor.setPosition(qMax(0, cursor.position() - characters), QTextCursor::KeepAnchor);
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}
void applyFormat(SerialPortWidget &panel, const QCommandLineParser &parser)
{
    FormatSetting format = panel.formatSetting();
    if (parser.isSet(QStringLiteral("hex")))
        format.ReceiveMsgForamt = MsgHex;
    format.DisplayMsgTime = parser.isSet(QStringLiteral("time"));
    format.FormatDisplayColor = parser.isSet(QStringLiteral("color"));
    if (parser.isSet(QStringLiteral("buffer")))
        format.DisplayBufferSize = parser.value(QStringLiteral("buffer")).toInt();
    panel.setFormatSetting(format);
}

void useSerial(SerialPortWidget &panel, const QString &portName)
{
    ConnectionSettings settings = panel.connectionSettings();
    settings.connMode = ConnSerial;
    settings.name = portName;
    settings.baudRate = 921600;
    panel.setConnectionSettings(settings);
}

void writeReport(const QString &path, const QString &report)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(report.toUtf8());
        file.commit();
    }
}

// One panel per device in a grid of four columns, as the window shows sixteen; the report
// sums the counters and shows the end of the last panel.
int runGrid(const QStringList &devices, const QCommandLineParser &parser)
{
    const QString reportPath = parser.value(QStringLiteral("report"));
    QWidget window;
    auto *grid = new QGridLayout(&window);
    grid->setContentsMargins(0, 0, 0, 0);
    QList<SerialPortWidget *> panels;
    for (int i = 0; i < devices.size(); ++i) {
        auto *panel = new SerialPortWidget(i, &window);
        applyFormat(*panel, parser);
        useSerial(*panel, devices.at(i));
        grid->addWidget(panel, i / 4, i % 4);
        panel->setSplitterSizes({0, 100});
        panels.append(panel);
    }
    window.resize(1600, 1000);
    window.show();
    bool opened = true;
    for (int i = 0; i < panels.size(); ++i) {
        if (!panels.at(i)->openConnection(devices.at(i))) {
            qWarning("could not open %s: %s", qPrintable(devices.at(i)),
                     qPrintable(panels.at(i)->lastError()));
            opened = false;
        }
    }
    QTimer reporter;
    QString lastReport;
    const auto report = [&] {
        quint64 rx = 0;
        qint64 queued = 0;
        for (const SerialPortWidget *panel : std::as_const(panels)) {
            rx += panel->rxCount();
            queued += panel->queuedBytes();
        }
        const QString text = QStringLiteral("open=%1 window=%2 rx=%3 queued=%4\n%5\n")
                                 .arg(opened ? 1 : 0)
                                 .arg(quint64(window.winId()))
                                 .arg(rx)
                                 .arg(queued)
                                 .arg(paneTail(panels.constLast()->form().textBrowser, 400));
        if (text != lastReport) {
            lastReport = text;
            writeReport(reportPath, text);
        }
    };
    QObject::connect(&reporter, &QTimer::timeout, report);
    if (!reportPath.isEmpty()) {
        reporter.start(250);
        QTimer::singleShot(0, &reporter, report);
    }
    return QApplication::exec();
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
                      QStringLiteral("Serial device to open; several, comma-separated, give one "
                                     "panel each in a grid."),
                      QStringLiteral("path")});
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

    const QStringList devices =
        parser.value(QStringLiteral("serial")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (devices.size() > 1)
        return runGrid(devices, parser);

    SerialPortWidget panel(0);
    applyFormat(panel, parser);

    ConnectionSettings settings = panel.connectionSettings();
    QString portName;
    if (parser.isSet(QStringLiteral("tcp"))) {
        const QStringList parts = parser.value(QStringLiteral("tcp")).split(QLatin1Char(':'));
        settings.connMode = ConnTcpClient;
        settings.targetHost = parts.value(0);
        settings.targetPort = parts.value(1).toInt();
        settings.name = QStringLiteral("TCP/UDP");
        panel.setConnectionSettings(settings);
    } else {
        portName = devices.value(0);
        useSerial(panel, portName);
    }
    panel.resize(1200, 800);
    panel.show();
    panel.setSplitterSizes({250, 950});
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
    const bool opened = panel.openConnection(portName);
    if (!opened)
        qWarning("could not open the connection: %s", qPrintable(panel.lastError()));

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
    const auto refreshReport = [&] {
        const QString report =
            QStringLiteral("open=%1 window=%2 rx=%3 queued=%4 dropped=%5\n%6\n")
                .arg(opened ? 1 : 0)
                .arg(quint64(panel.winId()))
                .arg(panel.rxCount())
                .arg(panel.queuedBytes())
                .arg(panel.droppedBytes())
                .arg(paneTail(panel.form().textBrowser, 400));
        if (report == lastReport)
            return;
        lastReport = report;
        writeReport(reportPath, report);
    };
    QObject::connect(&reporter, &QTimer::timeout, refreshReport);
    if (!reportPath.isEmpty()) {
        reporter.start(250);
        QTimer::singleShot(0, &reporter, refreshReport);
    }
    return app.exec();
}
