// One port panel in a window of its own, opened on a pseudo-terminal or a TCP port, for the
// flood harness bench/flood/flood.py. With --report it keeps a small file up to date: whether the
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
} // namespace

int main(int argc, char **argv)
{
    // The console signs in with a made-up token; that must not reach the user's settings.
    QTemporaryDir settingsHome;
    qputenv("XDG_CONFIG_HOME", settingsHome.path().toLocal8Bit());
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("serial"), QStringLiteral("Serial device to open."),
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

    SerialPortWidget panel(0);
    FormatSetting format = panel.formatSetting();
    if (parser.isSet(QStringLiteral("hex")))
        format.ReceiveMsgForamt = MsgHex;
    format.DisplayMsgTime = parser.isSet(QStringLiteral("time"));
    format.FormatDisplayColor = parser.isSet(QStringLiteral("color"));
    if (parser.isSet(QStringLiteral("buffer")))
        format.DisplayBufferSize = parser.value(QStringLiteral("buffer")).toInt();
    panel.setFormatSetting(format);

    ConnectionSettings settings = panel.connectionSettings();
    QString portName;
    if (parser.isSet(QStringLiteral("tcp"))) {
        const QStringList parts = parser.value(QStringLiteral("tcp")).split(QLatin1Char(':'));
        settings.connMode = ConnTcpClient;
        settings.targetHost = parts.value(0);
        settings.targetPort = parts.value(1).toInt();
        settings.name = QStringLiteral("TCP/UDP");
    } else {
        portName = parser.value(QStringLiteral("serial"));
        settings.connMode = ConnSerial;
        settings.name = portName;
        settings.baudRate = 921600;
    }
    panel.setConnectionSettings(settings);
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
    const auto writeReport = [&] {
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
        QSaveFile file(reportPath);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(report.toUtf8());
            file.commit();
        }
    };
    QObject::connect(&reporter, &QTimer::timeout, writeReport);
    if (!reportPath.isEmpty()) {
        reporter.start(250);
        QTimer::singleShot(0, &reporter, writeReport);
    }
    return app.exec();
}
