// Four port panels in one window, each logging to a file, with the cloud console signed in to a
// real veltrix-cloud and uploading while a browser watches: the program under test of the soak
// harness bench/soak/soak.py. Panels 0 and 1 open pseudo-terminals, panels 2 and 3 connect to
// TCP peers; panel 0 also sends a line in a loop. A report file, rewritten every 250 ms, gives
// the harness the window, the client id and each panel's counters:
//
//     window=<X11 window id> cid=<client id> signedin=0|1 watching=0|1 closed=0|1
//     panel=<n> open=0|1 rx=<bytes> tx=<bytes> queued=<bytes> log=<log file path>
//
// When the stop file appears the program writes every log, closes the panels, reports closed=1
// and quits.
//
//   vtx_soak_bench --serial A,B --tcp HOST:PORT,HOST:PORT --logs DIR --report FILE --stop FILE
//                  [--service URL --email E --password P]

#include "cloud/accountsession.h"
#include "cloud/cloudconsoleservice.h"
#include "cloud/deviceidentity.h"
#include "cloud/networkservices.h"
#include "connection/connectionsettings.h"
#include "panel/panelconsole.h"
#include "panel/serialportwidget.h"
#include "settings/formatsetting.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QPlainTextEdit>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

namespace {

constexpr int kPanels = 4;

FormatSetting soakFormat(const FormatSetting &base, int index, const QString &logPath)
{
    FormatSetting format = base;
    // Mixed views: plain text, hex, text with receive times, hex with receive times.
    format.ReceiveMsgForamt = (index % 2) ? MsgHex : MsgText;
    format.DisplayMsgTime = index >= 2;
    format.DisplayBufferSize = 1 << 20;
    // The log holds exactly what arrived: no stamps, no hourly lines, one file for the run.
    format.LogSaveFlag = true;
    format.LogFilePath = logPath;
    format.ResolvedLogFilePath = logPath;
    format.LogTimestampEnabled = false;
    format.NeedHourTimeStamp = false;
    format.LogRotateAtSize = false;
    format.LogRotateAtTime = false;
    if (index == 0) {
        format.AutoSend = true;
        format.SendInterval = 100;
        format.SendTimeUnit = 0;
        format.TxAutoFeedLine = true;
    }
    return format;
}

} // namespace

int main(int argc, char **argv)
{
    // The client id and the sign-in must not reach the user's settings.
    QTemporaryDir settingsHome;
    qputenv("XDG_CONFIG_HOME", settingsHome.path().toLocal8Bit());
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("serial"), QStringLiteral("Two serial devices, comma-separated."), QStringLiteral("a,b")});
    parser.addOption({QStringLiteral("tcp"), QStringLiteral("Two TCP peers, comma-separated."), QStringLiteral("h:p,h:p")});
    parser.addOption({QStringLiteral("logs"), QStringLiteral("Folder for the four log files."), QStringLiteral("dir")});
    parser.addOption({QStringLiteral("report"), QStringLiteral("Report file."), QStringLiteral("file")});
    parser.addOption({QStringLiteral("stop"), QStringLiteral("Stop file."), QStringLiteral("file")});
    parser.addOption({QStringLiteral("service"), QStringLiteral("veltrix-cloud address."), QStringLiteral("url")});
    parser.addOption({QStringLiteral("email"), QStringLiteral("Account e-mail."), QStringLiteral("e")});
    parser.addOption({QStringLiteral("password"), QStringLiteral("Account password."), QStringLiteral("p")});
    parser.process(app);

    const QStringList serials = parser.value(QStringLiteral("serial")).split(QLatin1Char(','));
    const QStringList peers = parser.value(QStringLiteral("tcp")).split(QLatin1Char(','));
    if (serials.size() != 2 || peers.size() != 2) {
        qWarning("give two serial devices and two TCP peers");
        return 2;
    }
    qputenv("VTX_EXTRA_PORTS", serials.join(QLatin1Char(':')).toLocal8Bit());
    const QDir logs(parser.value(QStringLiteral("logs")));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Veltrix soak"));
    auto *grid = new QGridLayout(&window);
    std::vector<SerialPortWidget *> panels;
    for (int i = 0; i < kPanels; ++i) {
        auto *panel = new SerialPortWidget(i, &window);
        panel->setPanelNumber(i);
        ConnectionSettings settings = panel->connectionSettings();
        if (i < 2) {
            settings.connMode = ConnSerial;
            settings.name = serials.at(i);
            settings.baudRate = 921600;
        } else {
            const QStringList hostPort = peers.at(i - 2).split(QLatin1Char(':'));
            settings.connMode = ConnTcpClient;
            settings.targetHost = hostPort.value(0);
            settings.targetPort = hostPort.value(1).toInt();
            settings.name = QStringLiteral("TCP/UDP");
        }
        panel->setConnectionSettings(settings);
        panel->setFormatSetting(soakFormat(panel->formatSetting(), i, logs.filePath(QStringLiteral("panel%1.log").arg(i))));
        if (i == 0)
            panel->form().textEdit->setPlainText(QStringLiteral("status?"));
        grid->addWidget(panel, i / 2, i % 2);
        panels.push_back(panel);
    }
    window.resize(1600, 1000);
    window.show();
    std::vector<bool> opened;
    for (int i = 0; i < kPanels; ++i) {
        opened.push_back(panels[size_t(i)]->openConnection(i < 2 ? serials.at(i) : QString()));
        if (!opened.back())
            qWarning("panel %d did not open: %s", i, qPrintable(panels[size_t(i)]->lastError()));
    }

    // The console: signed in for real, the installation bound, every panel attached.
    CloudConsoleService console;
    bool signedIn = false;
    const QString cid = DeviceIdentity::ensureCid();
    if (parser.isSet(QStringLiteral("service"))) {
        qputenv("VTX_HOST", parser.value(QStringLiteral("service")).toUtf8());
        NetworkServices *net = NetworkServices::instance();
        AccountSession *session = AccountSession::instance();
        auto bound = std::make_shared<bool>(false);
        QObject::connect(net, &NetworkServices::accountResponse, &console, [&, bound](const QJsonObject &reply) {
            if (!session->isSignedIn()) {
                session->applySignInReply(reply);
                if (session->isSignedIn())
                    net->bindDevice(session->accessToken(), cid, DeviceIdentity::deviceName(), NetworkServices::clientVersion());
                return;
            }
            if (*bound)
                return;
            *bound = true;
            signedIn = reply.value(QLatin1String("status")).toBool();
            console.setCid(cid);
            console.setPanelProvider([&panels] {
                QList<ConsolePort *> ports;
                for (SerialPortWidget *p : panels)
                    ports.append(p->console());
                return ports;
            });
            for (SerialPortWidget *p : panels)
                console.attachPanel(p->console());
            console.setEnabled(true);
        });
        net->signIn(parser.value(QStringLiteral("email")), parser.value(QStringLiteral("password")), cid,
                    DeviceIdentity::deviceName(), NetworkServices::clientVersion());
    }

    const QString reportPath = parser.value(QStringLiteral("report"));
    const QString stopPath = parser.value(QStringLiteral("stop"));
    bool closed = false;
    const auto writeReport = [&] {
        QString report = QStringLiteral("window=%1 cid=%2 signedin=%3 watching=%4 closed=%5\n")
                             .arg(quint64(window.winId()))
                             .arg(cid)
                             .arg(signedIn ? 1 : 0)
                             .arg(console.isWatching() ? 1 : 0)
                             .arg(closed ? 1 : 0);
        for (int i = 0; i < kPanels; ++i) {
            const SerialPortWidget *p = panels[size_t(i)];
            report += QStringLiteral("panel=%1 open=%2 rx=%3 tx=%4 queued=%5 log=%6\n")
                          .arg(i)
                          .arg(p->isOpen() ? 1 : 0)
                          .arg(p->rxCount())
                          .arg(p->txCount())
                          .arg(p->queuedBytes())
                          .arg(p->currentLogFilePath());
        }
        QSaveFile file(reportPath);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(report.toUtf8());
            file.commit();
        }
    };
    QTimer reporter;
    QObject::connect(&reporter, &QTimer::timeout, [&] {
        if (!closed && QFile::exists(stopPath)) {
            console.setEnabled(false);
            for (SerialPortWidget *p : panels) {
                QString error;
                if (!p->saveLog(&error))
                    qWarning("log not written: %s", qPrintable(error));
                p->closeConnection();
            }
            closed = true;
            writeReport();
            QTimer::singleShot(0, &app, &QApplication::quit);
            return;
        }
        writeReport();
    });
    reporter.start(250);
    QTimer::singleShot(0, &reporter, writeReport);
    return app.exec();
}
