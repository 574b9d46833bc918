// A port panel on a serial device (a socat pseudo-terminal pair): opening and its status texts,
// what the receive pane shows, pausing, trimming, and the send path.

#include "connection/connectioncontroller.h"
#include "connection/connectionsettings.h"
#include "panel/connectionsettingswidget.h"
#include "panel/elidingstatuslabel.h"
#include "panel/receivepane.h"
#include "panel/serialportwidget.h"
#include "serialpanelrig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSerialPort>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QVBoxLayout>
#include <QtTest>

namespace {
// Runs the port panel through Qt Test slots, most of them on a SerialPanelRig. After START_RIG, a
// test writes on the far end with deviceWrites and reads what the panel sent with deviceReceived.
// Bytes cross the pseudo-terminal asynchronously, so checks on the pane, the counters and the
// queue poll with the QTRY macros, each waiting up to Wait milliseconds. Some slots build a bare
// SerialPortWidget, or an ElidingStatusLabel alone, with no device, to check defaults, history,
// loop period and status-bar layout. Each data-driven slot pairs with a _data function whose rows
// feed QFETCH.
constexpr int Wait = 10000;

} // namespace

// Each private slot is one test case that QTEST_MAIN runs in declaration order; a slot with a
// _data twin runs once for each row that the twin adds.
class TestSerialPortWidget : public QObject
{
    Q_OBJECT
private slots:
    void newPanelIsClosedSerial();
    void openShowsParametersAndClosedShowsRed();
    void receiveCountsAndShows_data();
    void receiveCountsAndShows();
    void loneLineFeedAtLineStartAddsNothing();
    void quietPanelSleepsAndWakesForTraffic();
    void autoFeedOptionsApplyWithoutTraffic();
    void colouredTextUsesReceiveColour();
    void pauseHoldsBytesUntilResume();
    void closeKeepsHeldBytes();
    void heldBytesKeepTheirArrivalTime_data();
    void heldBytesKeepTheirArrivalTime();
    void trimRemovesHalfTheBuffer();
    void trimKeepsScrolledUpReaderInPlace();
    void clearDisplayZeroesCounters();

    // The send-side and status-bar cases follow; like the receive cases, each builds its own panel
    // and shares no state with the others.
    void sendTextFrameAndHistory();
    void hexSendNormalisesEditorAndHistory();
    void historyEntryLongerThan80();
    void sendOnClosedPanelOpensWithPanelSettings();
    void displaySendShowsFrameEvenWhenNotDelivered();
    void loopSendsLineByLine();
    void loopPeriodNeverSetIsOneSecond_data();
    void loopPeriodNeverSetIsOneSecond();
    void closedNetworkPanelNamesNoSerialPort_data();
    void closedNetworkPanelNamesNoSerialPort();
    void longStatusIsElidedWithToolTip();
    void statusLabelShowsWhatMarkupShows_data();
    void statusLabelShowsWhatMarkupShows();
    void messageHidesTheStatusLabels_data();
    void messageHidesTheStatusLabels();
    void typingIntoReceivePaneSends();
    void clearSendHistory();
    void portChangeReopensAtOnce();
    void logRecordsTrafficWithSerialHeader();
    void logFailureShowsWarningBox();
};

// Needs no device: the constructor alone must give the closed serial defaults, and the port key
// must carry the constructor argument, so 3 gives "ser-3".
void TestSerialPortWidget::newPanelIsClosedSerial()
{
    SerialPortWidget panel(3);
    QCOMPARE(panel.runState(), int(SerialPortWidget::Closed));
    QCOMPARE(panel.connectionSettings().connMode, int(ConnSerial));
    QCOMPARE(panel.portKey(), QStringLiteral("ser-3"));
    QCOMPARE(panel.form().sendButton->text(), QStringLiteral("Open"));
    QVERIFY(panel.statusText().contains(QStringLiteral("CLOSED")));
    QCOMPARE(panel.rxText(), QStringLiteral("Rx: 0 Bytes"));
}

void TestSerialPortWidget::openShowsParametersAndClosedShowsRed()
{
    SerialPanelRig rig;
    // 57600 is passed as the rig's rate so that the status line below must carry the rate that was
    // actually set.
    START_RIG(rig, nullptr, 57600);
    SerialPortWidget &panel = *rig.panel;
    QCOMPARE(panel.runState(), int(SerialPortWidget::Running));
    // The status is compared as exact markup, spacing inside the font tag included, so any change
    // to its wording or layout breaks this check.
    panel.onRefreshAvalablePorts();
    QCOMPARE(panel.statusText(),
             QStringLiteral("<font color = green> %1 OPENED, 57600, 8, NONE, 1, OFF </font>")
                 .arg(rig.pty.portA()));
    QCOMPARE(panel.form().sendButton->text(), QStringLiteral("Send"));

    // Closing keeps the port name in the status but turns it red and drops the line parameters;
    // the button goes back to offering Open.
    panel.closeConnection();
    QCOMPARE(panel.runState(), int(SerialPortWidget::Closed));
    QCOMPARE(panel.statusText(),
             QStringLiteral("<font color = red> %1 CLOSED </font>").arg(rig.pty.portA()));
    QCOMPARE(panel.form().sendButton->text(), QStringLiteral("Open"));
}

void TestSerialPortWidget::receiveCountsAndShows_data()
{
    // The rows pass the format as a plain int: 2 with text output and 1 with hex output, as their
    // expected strings show.
    QTest::addColumn<int>("receiveFormat");
    QTest::addColumn<bool>("displayTime");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");

    // A CR LF pair shows as one line break: five bytes arrive and four characters show.
    QTest::newRow("text drops CR") << 2 << false << QByteArray("AB\r\nC") << QStringLiteral("AB\nC");
    // Each byte becomes two upper-case hex digits and a space, the last byte included, so three
    // bytes give nine characters.
    QTest::newRow("hex shows two digits and a space per byte")
        << 1 << false << QByteArray("\x01\x02\xff", 3) << QStringLiteral("01 02 FF ");
    // ESC, '[', '3', '1', 'm' and 'A' are six bytes, all counted by rxCount, while only the A
    // reaches the pane.
    QTest::newRow("escape sequence is counted but not shown")
        << 2 << false << QByteArray("\x1b[31mA") << QStringLiteral("A");
    // The slot sets RxTimeFormat to the fixed text "[Rx] ", so the stamp has no clock digits and
    // the row can compare exact text; each of the two lines gets its own prefix.
    QTest::newRow("display time stamps every line")
        << 2 << true << QByteArray("a\nb\n") << QStringLiteral("[Rx] a\n[Rx] b\n");
    // Byte 0x01 is shown as the square U+25A1 instead of being passed to the pane raw.
    QTest::newRow("control characters made visible")
        << 2 << false << QByteArray("\x01x") << QStringLiteral("\u25A1x");
}

// Waits for the count before the pane, because the count covers bytes that are never shown, as in
// the escape row.
void TestSerialPortWidget::receiveCountsAndShows()
{
    QFETCH(int, receiveFormat);
    QFETCH(bool, displayTime);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);

    FormatSetting format;
    format.ReceiveMsgForamt = receiveFormat;
    format.DisplayMsgTime = displayTime;
    format.RxTimeFormat = QStringLiteral("[Rx] ");
    SerialPanelRig rig;
    START_RIG(rig, &format);
    rig.deviceWrites(bytes);
    // rxCount counts raw bytes, so it equals bytes.size() in every row, even where fewer
    // characters show.
    QTRY_COMPARE_WITH_TIMEOUT(rig.panel->rxCount(), quint32(bytes.size()), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(rig.pane(), shown, Wait);
    // The rx label in the status bar must hold the same string as rxText after a refresh, so the
    // bar and the accessor cannot drift apart.
    rig.panel->onRefreshAvalablePorts();
    QCOMPARE(rig.panel->rxText(), QStringLiteral("Rx: %1 Bytes").arg(bytes.size()));
    QCOMPARE(rig.panel->form().rxLabel->status(), rig.panel->rxText());
}

void TestSerialPortWidget::quietPanelSleepsAndWakesForTraffic()
{
    // An idle panel has no display tick running; each line that arrives after a quiet spell
    // still shows, also while paused and after resuming, and the tick sleeps again.
    SerialPanelRig rig;
    START_RIG(rig);
    // Just after start a tick may still be running, so the test first waits for it to stop;
    // otherwise the first line could show through a tick that was never woken.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.panel->isDisplayTicking(), Wait);
    for (int i = 0; i < 3; ++i) {
        const QString line = QStringLiteral("reading %1\n").arg(i);
        // Each pass waits for the line and then for the tick to stop again, so the next write
        // lands on a sleeping panel; three rounds check that waking works more than once.
        rig.deviceWrites(line.toLatin1());
        QTRY_VERIFY_WITH_TIMEOUT(rig.pane().endsWith(line), Wait);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.panel->isDisplayTicking(), Wait);
    }

    rig.panel->pause();
    rig.deviceWrites("held\n");
    QTRY_COMPARE_WITH_TIMEOUT(rig.panel->queuedBytes(), qint64(5), Wait); // held aside
    // Paused traffic must not start the tick; the five bytes, four letters and a line feed, stay
    // queued.
    QVERIFY(!rig.panel->isDisplayTicking());
    QVERIFY(!rig.pane().endsWith(QStringLiteral("held\n")));
    // openConnection on a paused panel resumes it and must return true; the held line must then
    // reach the pane, and the tick must go back to sleep afterwards.
    QVERIFY(rig.panel->openConnection());
    QTRY_VERIFY_WITH_TIMEOUT(rig.pane().endsWith(QStringLiteral("held\n")), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.panel->isDisplayTicking(), Wait);
}

void TestSerialPortWidget::autoFeedOptionsApplyWithoutTraffic()
{
    // The interval box follows its check box at once, with no traffic and no tick running.
    SerialPanelRig rig;
    START_RIG(rig);
    // Waiting for the tick to stop first means the option changes below cannot be picked up by a
    // running tick.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.panel->isDisplayTicking(), Wait);
    const SerialPortWidgetForm &ui = rig.panel->form();
    // Toggling on, off and on again checks both directions, and that the stored setting follows
    // the box on each change, not only the first.
    for (const bool on : {true, false, true}) {
        ui.rxAutoFeedLine->setChecked(on);
        QCOMPARE(ui.sbAutoFlInterval->isEnabled(), on);
        QCOMPARE(rig.panel->formatSetting().RxAutoFeedLine, on);
    }
    // The spin box value goes into the setting at once: 75 is read back from formatSetting with no
    // traffic.
    ui.sbAutoFlInterval->setValue(75);
    QCOMPARE(rig.panel->formatSetting().AutoFeedInterval, 75);
    // The send-side box is flipped from whatever it held, and the line-ending combo must be
    // enabled exactly when the box ends up checked.
    ui.txAutoFeedLine->setChecked(!ui.txAutoFeedLine->isChecked());
    QCOMPARE(ui.cbTxLem->isEnabled(), ui.txAutoFeedLine->isChecked());
}

// A line feed that arrives right after a completed line adds no empty line: the byte is counted,
// the pane stays "ab\n", and the next text continues from there.
void TestSerialPortWidget::loneLineFeedAtLineStartAddsNothing()
{
    SerialPanelRig rig;
    START_RIG(rig);
    rig.deviceWrites("ab\n");
    QTRY_COMPARE_WITH_TIMEOUT(rig.pane(), QStringLiteral("ab\n"), Wait);
    rig.deviceWrites("\n");
    // The test waits on the count, not the pane, because the pane does not change for this byte; a
    // count of 4 shows the byte was processed.
    QTRY_COMPARE_WITH_TIMEOUT(rig.panel->rxCount(), quint32(4), Wait);
    rig.deviceWrites("cd");
    // Had the lone feed made a line, the pane would read ab, an empty line, then cd.
    QTRY_COMPARE_WITH_TIMEOUT(rig.pane(), QStringLiteral("ab\ncd"), Wait);
}

void TestSerialPortWidget::colouredTextUsesReceiveColour()
{
    FormatSetting format;
    format.FormatDisplayColor = true;
    format.ReceiveTextColor = QColor(200, 0, 0);
    SerialPanelRig rig;
    START_RIG(rig, &format);
    rig.deviceWrites("red");
    QTRY_COMPARE_WITH_TIMEOUT(rig.pane(), QStringLiteral("red"), Wait);
    // runAt(2) picks the run that holds the third character of "red"; the whole word must carry
    // the receive colour.
    const PaneText::Colour colour = rig.panel->form().textBrowser->text().runAt(2)->colour;
    QVERIFY(!colour.plain);
    // colour.rgb is read as an ARGB value, so it must carry full alpha to equal QColor(200, 0, 0).
    QCOMPARE(QColor::fromRgba(colour.rgb), QColor(200, 0, 0));
}

// Six bytes are shown before the pause and four are held during it. rxCount stays at 6 while
// paused, so held bytes are counted only when released, and it reaches 10 after the resume.
void TestSerialPortWidget::pauseHoldsBytesUntilResume()
{
    SerialPanelRig rig;
    START_RIG(rig);
    rig.deviceWrites("first ");
    QTRY_COMPARE_WITH_TIMEOUT(rig.pane(), QStringLiteral("first "), Wait);
    rig.panel->pause();
    QCOMPARE(rig.panel->runState(), int(SerialPortWidget::Paused));
    rig.deviceWrites("held");
    QTRY_COMPARE_WITH_TIMEOUT(rig.panel->queuedBytes(), qint64(4), Wait);
    QCOMPARE(rig.pane(), QStringLiteral("first "));
    QCOMPARE(rig.panel->rxCount(), quint32(6));

    QVERIFY(rig.panel->openConnection());
    QTRY_COMPARE_WITH_TIMEOUT(rig.pane(), QStringLiteral("first held"), Wait);
    QCOMPARE(rig.panel->rxCount(), quint32(10));
}

// Closing a paused panel releases the held bytes to the pane and the counter instead of dropping
// them; the pause comes before any traffic, so all four bytes come from the queue.
void TestSerialPortWidget::closeKeepsHeldBytes()
{
    SerialPanelRig rig;
    START_RIG(rig);
    rig.panel->pause();
    rig.deviceWrites("late");
    QTRY_COMPARE_WITH_TIMEOUT(rig.panel->queuedBytes(), qint64(4), Wait);
    rig.panel->closeConnection();
    QCOMPARE(rig.pane(), QStringLiteral("late"));
    QCOMPARE(rig.panel->rxCount(), quint32(4));
}

void TestSerialPortWidget::heldBytesKeepTheirArrivalTime_data()
{
    // Both rows pause and hold two lines; they differ only in whether openConnection or
    // closeConnection lets them out.
    QTest::addColumn<bool>("resume");
    QTest::newRow("released by resume") << true;
    QTest::newRow("released by close") << false;
}

// Paused, the device sends two lines some time apart: both keep the time they arrived, in the
// pane and in the log, whenever they are released.
void TestSerialPortWidget::heldBytesKeepTheirArrivalTime()
{
    QFETCH(bool, resume);
    QTemporaryDir dir;
    FormatSetting format;
    format.DisplayMsgTime = true;
    // The pane stamp uses a time pattern and the log stamp below uses percent codes; the regular
    // expression further down expects both to yield hh:mm:ss.zzz, so one parse serves the pane and
    // the file.
    format.RxTimeFormat = QStringLiteral("[hh:mm:ss.zzz] ");
    format.LogSaveFlag = true;
    format.LogFilePath = dir.filePath(QStringLiteral("held.log"));
    format.LogTimestampEnabled = true;
    format.LogFileTime = QStringLiteral("[%h:%m:%s.%z] ");
    format.NeedHourTimeStamp = false;
    SerialPanelRig rig;
    START_RIG(rig, &format);
    rig.panel->pause();

    // apart gives at least 40 ms between the arrival of one and of two, and again between two and
    // the release; a stamp taken at release instead of at arrival would fail the gap checks.
    QElapsedTimer apart;
    rig.deviceWrites("one\n");
    QTRY_COMPARE_WITH_TIMEOUT(rig.panel->queuedBytes(), qint64(4), Wait);
    // The timer restarts only once the queue holds the bytes, so each 40 ms gap is counted from
    // arrival as the panel saw it.
    apart.start();
    QTRY_VERIFY(apart.elapsed() >= 40);
    rig.deviceWrites("two\n");
    QTRY_COMPARE_WITH_TIMEOUT(rig.panel->queuedBytes(), qint64(8), Wait);
    apart.start();
    QTRY_VERIFY(apart.elapsed() >= 40);
    // released is read after the second gap, so both stamps must lie at least 40 ms before it.
    const QTime released = QTime::currentTime();
    if (resume) {
        QVERIFY(rig.panel->openConnection());
        QTRY_VERIFY_WITH_TIMEOUT(rig.pane().contains(QLatin1String("two")), Wait);
        // After a resume the log is written by an explicit saveLog. On the close path the file is
        // read with no save, so closing must already have written the held lines.
        QVERIFY(rig.panel->saveLog());
    } else {
        rig.panel->closeConnection();
    }

    QFile log(dir.filePath(QStringLiteral("held.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString logText = QString::fromUtf8(log.readAll());
    static const QRegularExpression stamped(
        QStringLiteral("\\[(\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d)\\] (one|two)"));
    // The same parse runs on the pane text and the log text; keying by the captured word means
    // size 2 requires both lines to be stamped.
    for (const QString &text : {rig.pane(), logText}) {
        QMap<QString, QTime> times;
        for (auto it = stamped.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            times.insert(m.captured(2), QTime::fromString(m.captured(1), QStringLiteral("hh:mm:ss.zzz")));
        }
        QVERIFY2(times.size() == 2, qPrintable(text));
        // msecsTo is signed, so a stamp on one later than the stamp on two gives a negative result
        // and fails.
        QVERIFY2(times.value(QStringLiteral("one")).msecsTo(times.value(QStringLiteral("two"))) >= 40,
                 qPrintable(text));
        QVERIFY2(times.value(QStringLiteral("two")).msecsTo(released) >= 40, qPrintable(text));
    }
}

// A 100-character display limit with 150 characters received loses its oldest 50, half the limit,
// and keeps exactly the last 100.
void TestSerialPortWidget::trimRemovesHalfTheBuffer()
{
    FormatSetting format;
    format.DisplayBufferSize = 100;
    SerialPanelRig rig;
    START_RIG(rig, &format);
    QByteArray bytes;
    // The letters cycle a to z, so the kept tail differs from the dropped head and the compare can
    // tell which end was cut.
    for (int i = 0; i < 150; ++i)
        bytes.append(char('a' + i % 26));
    rig.deviceWrites(bytes);
    QTRY_COMPARE_WITH_TIMEOUT(rig.panel->rxCount(), quint32(150), Wait);
    // Waiting for an empty queue as well as the count makes sure every byte has been shown, and so
    // the trim has happened, before removedCharacters is read.
    QTRY_VERIFY_WITH_TIMEOUT(rig.panel->queuedBytes() == 0, Wait);
    QCOMPARE(rig.panel->removedCharacters(), 50);
    QCOMPARE(rig.pane(), QString::fromLatin1(bytes.mid(50)));
}

void TestSerialPortWidget::trimKeepsScrolledUpReaderInPlace()
{
    FormatSetting format;
    format.DisplayBufferSize = 4000;
    SerialPanelRig rig;
    START_RIG(rig, &format);
    SerialPortWidget &panel = *rig.panel;
    // The panel is shown at a real size because the scroll bar range and the top line depend on
    // layout on screen.
    panel.resize(600, 400);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    ReceivePane *pane = panel.form().textBrowser;

    const auto lines = [](int from, int to) {
        QByteArray text;
        for (int i = from; i < to; ++i)
            text += QByteArray("line ") + QByteArray::number(i).rightJustified(3, '0') + '\n';
        return text;
    };
    rig.deviceWrites(lines(0, 300)); // 2700 characters
    // 300 feeds give 301 lines, the last one empty.
    QTRY_COMPARE_WITH_TIMEOUT(pane->text().lineCount(), qint64(301), Wait);
    // The maximum is awaited because layout of the new text can finish after the characters
    // arrive, and setValue clamps to the range, so setting 250 earlier could be cut short.
    QTRY_VERIFY_WITH_TIMEOUT(pane->verticalScrollBar()->maximum() > 250, Wait);
    pane->verticalScrollBar()->setValue(250);
    QCOMPARE(pane->topLineText(), QStringLiteral("line 250"));

    // 1800 characters more pass the limit: the first 2000 characters go in one trim, and the
    // reader still looks at the same line.
    rig.deviceWrites(lines(300, 500));
    // 2700 plus 1800 is 4500, past the 4000 limit once, so a single trim of 2000, half the limit,
    // must happen.
    QTRY_COMPARE_WITH_TIMEOUT(panel.rxCount(), quint32(4500), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(panel.removedCharacters(), 2000, Wait);
    QCOMPARE(pane->topLineText(), QStringLiteral("line 250"));
    // The new lines must not pull a scrolled-up reader to the bottom.
    QVERIFY(!pane->isAtEnd());
}

void TestSerialPortWidget::clearDisplayZeroesCounters()
{
    SerialPanelRig rig;
    START_RIG(rig);
    rig.deviceWrites("abc");
    QTRY_COMPARE_WITH_TIMEOUT(rig.pane(), QStringLiteral("abc"), Wait);
    // One byte is sent so that txCount is nonzero before the clear.
    rig.panel->form().textEdit->setPlainText(QStringLiteral("x"));
    rig.panel->on_sendButton_clicked();
    QCOMPARE(rig.panel->txCount(), quint32(1));
    rig.panel->clearDisplay();
    QCOMPARE(rig.pane(), QString());
    QCOMPARE(rig.panel->rxCount(), quint32(0));
    QCOMPARE(rig.panel->txCount(), quint32(0));
    // The line start is back: a sent frame on display starts without a leading break.
    FormatSetting format = rig.panel->formatSetting();
    format.DisplaySendMsg = true;
    rig.panel->setFormatSetting(format);
    rig.panel->on_sendButton_clicked();
    // The pane holds exactly x: the abc received earlier is gone, and the echoed frame starts with
    // no break in front.
    QCOMPARE(rig.pane(), QStringLiteral("x"));
}

void TestSerialPortWidget::sendTextFrameAndHistory()
{
    SerialPanelRig rig;
    START_RIG(rig);
    SerialPortWidget &panel = *rig.panel;
    // The spy counts settingsChanged, which the first send must emit once as the history gains its
    // entry.
    QSignalSpy changed(&panel, &SerialPortWidget::settingsChanged);
    panel.form().textEdit->setPlainText(QStringLiteral("hello"));
    // A real mouse click goes through the button's clicked connection, while the second send below
    // calls the slot directly; both must transmit.
    QTest::mouseClick(panel.form().sendButton, Qt::LeftButton);
    QCOMPARE(rig.deviceReceived(5), QByteArray("hello"));
    QCOMPARE(panel.txCount(), quint32(5));
    QCOMPARE(panel.sendList(), QStringList{QStringLiteral("hello")});
    QCOMPARE(panel.form().sendBox->count(), 1);
    QCOMPARE(changed.count(), 1);
    // Sending the same text again changes no history.
    panel.on_sendButton_clicked();
    QCOMPARE(rig.deviceReceived(5), QByteArray("hello"));
    QCOMPARE(changed.count(), 1);
    // txCount adds up across sends: 5, then 10.
    QCOMPARE(panel.txCount(), quint32(10));
}

void TestSerialPortWidget::hexSendNormalisesEditorAndHistory()
{
    FormatSetting format;
    format.SendMsgFormat = MsgHex;
    format.FormatSend = true;
    SerialPanelRig rig;
    START_RIG(rig, &format);
    SerialPortWidget &panel = *rig.panel;
    QVERIFY(panel.form().hexSendRadio->isChecked());
    // With FormatSend on, the editor is rewritten as upper-case pairs split by a space while its
    // comment tail stays as typed; the history copy is upper-cased whole, tail included, and the
    // device is read for the two bytes 0x0a and 0x0b.
    panel.form().textEdit->setPlainText(QStringLiteral("0a0b // ping"));
    panel.on_sendButton_clicked();
    QCOMPARE(rig.deviceReceived(2), QByteArray("\x0a\x0b"));
    QCOMPARE(panel.form().textEdit->toPlainText(), QStringLiteral("0A 0B // ping"));
    QCOMPARE(panel.sendList(), QStringList{QStringLiteral("0A 0B // PING")});
}

void TestSerialPortWidget::historyEntryLongerThan80()
{
    SerialPortWidget panel(0);
    const QString longEntry(100, QLatin1Char('z'));
    panel.setSendList({QStringLiteral("short"), longEntry});
    QComboBox *box = panel.form().sendBox;
    QCOMPARE(box->count(), 2);
    // History items are cut to 80 characters for display, yet activating one must put the full
    // 100-character entry in the editor, so the box text is not what gets loaded.
    QCOMPARE(box->itemText(1).size(), 80);
    panel.on_sendBox_activated(1);
    QCOMPARE(panel.form().textEdit->toPlainText(), longEntry);
    panel.on_sendBox_activated(5); // outside the list: nothing happens
    QCOMPARE(panel.form().textEdit->toPlainText(), longEntry);
}

void TestSerialPortWidget::sendOnClosedPanelOpensWithPanelSettings()
{
    SerialPanelRig rig;
    // The last argument leaves the panel closed after the rig starts, and 38400 is the rate stored
    // in its settings.
    START_RIG(rig, nullptr, 38400, false);
    SerialPortWidget &panel = *rig.panel;
    QCOMPARE(panel.runState(), int(SerialPortWidget::Closed));
    panel.form().textEdit->setPlainText(QStringLiteral("go"));
    // Sending while closed opens the port with the panel's own settings and then sends, so one
    // click both opens at 38400 and delivers.
    panel.on_sendButton_clicked();
    QCOMPARE(rig.deviceReceived(2), QByteArray("go"));
    QCOMPARE(panel.runState(), int(SerialPortWidget::Running));
    QCOMPARE(panel.controller()->serialPort()->baudRate(), 38400);
}

void TestSerialPortWidget::displaySendShowsFrameEvenWhenNotDelivered()
{
    VTX_REQUIRE_SOCAT();
    FormatSetting format;
    format.DisplaySendMsg = true;
    SerialPortWidget panel(0);
    panel.setFormatSetting(format);
    ConnectionSettings settings = panel.connectionSettings();
    settings.connMode = ConnSerial;
    settings.name = QStringLiteral("/nonexistent/ttyNone");
    panel.setConnectionSettings(settings);
    panel.form().textEdit->setPlainText(QStringLiteral("lost"));
    // Opening a path that does not exist leaves the panel Closed; the send after it must still put
    // the frame on the pane because DisplaySendMsg is on.
    panel.openConnection(settings.name);
    QCOMPARE(panel.runState(), int(SerialPortWidget::Closed));
    panel.on_sendButton_clicked();
    QCOMPARE(panel.form().textBrowser->toPlainText(), QStringLiteral("lost"));
}

void TestSerialPortWidget::loopSendsLineByLine()
{
    FormatSetting format;
    format.TxAutoFeedLine = true;
    format.TxLineEndingMode = 2; // LF
    format.LineByLine = true;
    // 10 ms is the shortest loop period, as the loop-period rows below also use.
    format.SendInterval = 10;
    SerialPanelRig rig;
    START_RIG(rig, &format);
    SerialPortWidget &panel = *rig.panel;
    // The empty middle line is skipped, so the loop sends A, then B, then A again; with
    // TxAutoFeedLine each gets its LF, giving the six bytes A, LF, B, LF, A, LF.
    panel.form().textEdit->setPlainText(QStringLiteral("A\n\nB"));
    panel.form().autoSendBox->setChecked(true);
    panel.on_autoSendBox_clicked();
    // deviceReceived(6) waits for six bytes while the loop runs; the loop stops only afterwards
    // and more bytes may follow, which is why the check uses startsWith.
    const QByteArray got = rig.deviceReceived(6);
    panel.form().autoSendBox->setChecked(false);
    panel.on_autoSendBox_clicked();
    QVERIFY2(got.startsWith("A\nB\nA\n"), got.constData());
    // A line of the loop leaves the editor as the user wrote it.
    QCOMPARE(panel.form().textEdit->toPlainText(), QStringLiteral("A\n\nB"));
}

void TestSerialPortWidget::loopPeriodNeverSetIsOneSecond_data()
{
    QTest::addColumn<int>("stored"); // -1: a new panel that was given no record
    QTest::addColumn<int>("period");
    QTest::newRow("new panel") << -1 << 1000;
    // A stored 0 counts as never set and must come out as 1000 ms, the same as a panel that was
    // given no record.
    QTest::newRow("record that never had a period (0)") << 0 << 1000;
    QTest::newRow("stored 250 ms") << 250 << 250;
    QTest::newRow("stored 10 ms, the shortest") << 10 << 10;
}

void TestSerialPortWidget::loopPeriodNeverSetIsOneSecond()
{
    QFETCH(int, stored);
    QFETCH(int, period);
    SerialPortWidget panel(0);
    if (stored >= 0) {
        FormatSetting format;
        format.SendInterval = stored;
        panel.setFormatSetting(format);
    }
    // The spin box and loopIntervalMs must agree before the loop starts; starting it must not
    // change the period and must leave the period stored in SendInterval, so a 0 is replaced by
    // 1000.
    QCOMPARE(panel.form().sendIntervelSB->value(), period);
    QCOMPARE(panel.loopIntervalMs(), period);
    panel.form().autoSendBox->setChecked(true);
    panel.on_autoSendBox_clicked();
    QCOMPARE(panel.loopIntervalMs(), period);
    QCOMPARE(panel.formatSetting().SendInterval, period);
}

void TestSerialPortWidget::closedNetworkPanelNamesNoSerialPort_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("TCP server") << int(ConnTcpServer);
    QTest::newRow("TCP client") << int(ConnTcpClient);
    QTest::newRow("UDP server") << int(ConnUdpServer);
    QTest::newRow("UDP client") << int(ConnUdpClient);
}

// As after reopening a saved session: a network panel that is not open names no serial port.
void TestSerialPortWidget::closedNetworkPanelNamesNoSerialPort()
{
    QFETCH(int, mode);
    SerialPortWidget panel(0);
    ConnectionSettings settings = panel.connectionSettings();
    settings.connMode = mode;
    // name holds "TCP/UDP" as a saved network session would. The status must then not use the
    // serial CLOSED text, and must show the socket message in red.
    settings.name = QStringLiteral("TCP/UDP");
    settings.targetPort = 7001;
    panel.setConnectionSettings(settings);
    panel.onRefreshAvalablePorts();
    QVERIFY2(!panel.statusText().contains(QLatin1String("CLOSED")), qPrintable(panel.statusText()));
    QVERIFY2(panel.statusText().contains(QLatin1String("The socket is not connected")),
             qPrintable(panel.statusText()));
    QVERIFY(panel.statusText().contains(QLatin1String("red")));
}

void TestSerialPortWidget::statusLabelShowsWhatMarkupShows_data()
{
    // Each row's expectation comes from rendering the status as HTML, so rows that look plain but
    // render differently, such as entities, doubled spaces or blanks, check that the plain path is
    // taken only when it gives the same text.
    QTest::addColumn<QString>("status");
    QTest::newRow("counter") << QStringLiteral("Rx: 1,234,567 Bytes");
    QTest::newRow("coloured state") << QStringLiteral("<font color = green>OPENED</font>");
    QTest::newRow("markup characters") << QStringLiteral("<b>not bold</b> &amp; a < b");
    QTest::newRow("entity alone") << QStringLiteral("Tom &amp; Jerry");
    // HTML rendering collapses a run of spaces into one, so the label must show the single space
    // the markup would show.
    QTest::newRow("double space") << QStringLiteral("Rx:  12 Bytes");
    QTest::newRow("leading and trailing blanks") << QStringLiteral(" 12 ");
    QTest::newRow("tab and line break") << QStringLiteral("a\tb\nc");
}

// Plain statuses take a faster way into the label than markup; the user must see the same text
// either way.
void TestSerialPortWidget::statusLabelShowsWhatMarkupShows()
{
    QFETCH(QString, status);
    ElidingStatusLabel label;
    label.resize(600, 30);
    label.setStatus(status);
    // Whatever path the label takes, plainStatus must match the rendered HTML text.
    const QString expected = QTextDocumentFragment::fromHtml(status).toPlainText();
    QCOMPARE(label.plainStatus(), expected);
    // When the label chose plain text its text is read as is; otherwise it is rendered again, so
    // both paths are judged by the same visible string.
    const QString shown = label.textFormat() == Qt::PlainText
                              ? label.text()
                              : QTextDocumentFragment::fromHtml(label.text()).toPlainText();
    QCOMPARE(shown, expected);
}

// In a narrow panel the status is cut with an ellipsis, keeps its colour and shows whole as the
// tool tip; a wide panel shows it whole.
void TestSerialPortWidget::longStatusIsElidedWithToolTip()
{
    SerialPortWidget panel(0);
    ConnectionSettings settings = panel.connectionSettings();
    settings.connMode = ConnTcpServer;
    settings.name = QStringLiteral("TCP/UDP");
    settings.targetPort = 0;
    panel.setConnectionSettings(settings);
    // At 300 pixels wide the waiting status cannot fit, so it must be elided.
    panel.resize(300, 500);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QVERIFY(panel.openConnection());
    panel.onRefreshAvalablePorts();
    const QString whole = QStringLiteral("Waiting for Connections on %1...")
                              .arg(panel.connectionSettings().name);
    QVERIFY(panel.statusText().contains(whole));
    const QLabel *label = panel.form().statusbar->findChild<QLabel *>(QStringLiteral("stateLabel"));
    QVERIFY(label);
    // QTRY is used because eliding follows layout after the show; the tool tip then carries the
    // whole status as text without the colour tag.
    QTRY_COMPARE(label->toolTip(), whole);
    // U+2026 is the ellipsis character that marks the cut.
    QVERIFY2(label->text().contains(QChar(0x2026)), qPrintable(label->text()));
    // Eliding must keep the opening font tag so that the cut text stays green.
    QVERIFY(label->text().startsWith(QLatin1String("<font color = green>")));
    // The state text takes the largest share; the counters shorten too, with their tool tips.
    QVERIFY(label->width() > panel.form().rxLabel->width());
    QVERIFY(label->width() > panel.form().logLabel->width());
    // The rx label has a tool tip exactly when its shown text was shortened from rxText.
    QTRY_COMPARE(panel.form().rxLabel->toolTip().isEmpty(),
                 panel.form().rxLabel->text() == panel.rxText());

    // At 1400 pixels the status fits, so the tool tip is cleared and the text shows whole.
    panel.resize(1400, 500);
    QTRY_COMPARE(label->toolTip(), QString());
    QVERIFY(label->text().contains(whole));
    panel.closeConnection();
}

void TestSerialPortWidget::messageHidesTheStatusLabels_data()
{
    // Where the panel's status bar was when a message came.
    QTest::addColumn<bool>("barShown");
    QTest::addColumn<bool>("panelShown");
    // Laid out into a window on screen, a panel and its labels are shown a moment later.
    QTest::addColumn<bool>("justAdded");
    QTest::newRow("on screen") << true << true << false;
    QTest::newRow("hidden while the window shows the counters") << false << true << false;
    QTest::newRow("panel not on screen yet") << true << false << false;
    QTest::newRow("panel just added to a window on screen") << true << true << true;
}

// The message is posted in each starting state; then the bar and the window are made visible, the
// four labels must stay hidden while the message stands, and clearing it must bring every label
// back.
void TestSerialPortWidget::messageHidesTheStatusLabels()
{
    QFETCH(bool, barShown);
    QFETCH(bool, panelShown);
    QFETCH(bool, justAdded);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // In this row the window is already on screen when the panel is laid into it, so the panel's
    // own show comes later as a posted event.
    if (justAdded) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    auto *added = new SerialPortWidget(0);
    layout->addWidget(added);
    SerialPortWidget &panel = *added;
    panel.resize(400, 300);
    panel.setStatusBarVisible(barShown);
    if (panelShown && !justAdded) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    const QList<QWidget *> labels{panel.form().stateLabel, panel.form().rxLabel,
                                  panel.form().txLabel, panel.form().logLabel};
    panel.showStatusMessage(QStringLiteral("Serial Port /dev/ttyX OPEN FAILED! ERROR: none"),
                            5000);
    // Whatever the start state, the bar is turned on and the window shown before the check, so a
    // label that is hidden only because a parent is hidden cannot pass.
    panel.setStatusBarVisible(true);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(panel.isVisible());
    QCoreApplication::sendPostedEvents(); // the pending shows of a panel just laid out
    QCOMPARE(panel.form().statusbar->currentMessage().isEmpty(), false);
    for (const QWidget *label : labels)
        QVERIFY2(!label->isVisible(), qPrintable(label->objectName()));

    // The message gone, the labels are back.
    panel.form().statusbar->clearMessage();
    for (const QWidget *label : labels)
        QVERIFY2(label->isVisible(), qPrintable(label->objectName()));
}

void TestSerialPortWidget::typingIntoReceivePaneSends()
{
    SerialPanelRig rig;
    START_RIG(rig);
    SerialPortWidget &panel = *rig.panel;
    // Keys typed into the receive pane go to the device at once as text and are not added to the
    // send history.
    QTest::keyClicks(panel.form().textBrowser, QStringLiteral("ok"));
    QCOMPARE(rig.deviceReceived(2), QByteArray("ok"));
    QCOMPARE(panel.sendList(), QStringList());

    FormatSetting format = panel.formatSetting();
    format.SendMsgFormat = MsgHex;
    panel.setFormatSetting(format);
    // The hex-mode keys are not checked themselves; the next byte read after switching back must
    // be "!", so none of n, o or x reached the device ahead of it.
    QTest::keyClicks(panel.form().textBrowser, QStringLiteral("no"));
    QTest::keyClicks(panel.form().textBrowser, QStringLiteral("x"));
    format.SendMsgFormat = MsgText;
    panel.setFormatSetting(format);
    QTest::keyClicks(panel.form().textBrowser, QStringLiteral("!"));
    QCOMPARE(rig.deviceReceived(1), QByteArray("!"));
}

void TestSerialPortWidget::clearSendHistory()
{
    SerialPortWidget panel(0);
    panel.setSendList({QStringLiteral("a"), QStringLiteral("b")});
    panel.form().textEdit->setPlainText(QStringLiteral("typed"));
    QSignalSpy changed(&panel, &SerialPortWidget::settingsChanged);
    // Clearing empties the stored list, the box and the editor, and emits settingsChanged exactly
    // once.
    panel.clearSendHistory();
    QVERIFY(panel.sendList().isEmpty());
    QCOMPARE(panel.form().sendBox->count(), 0);
    QCOMPARE(panel.form().textEdit->toPlainText(), QString());
    QCOMPARE(changed.count(), 1);
}

void TestSerialPortWidget::portChangeReopensAtOnce()
{
    VTX_REQUIRE_SOCAT();
    PtyPair first;
    PtyPair second;
    QVERIFY(first.start());
    QVERIFY(second.start());
    // Both pseudo-terminal names go into VTX_EXTRA_PORTS, joined by a colon, and it is set before
    // the panel is built.
    qputenv("VTX_EXTRA_PORTS", (first.portA() + QLatin1Char(':') + second.portA()).toLocal8Bit());
    SerialPortWidget panel(0);
    ConnectionSettings settings = panel.connectionSettings();
    settings.connMode = ConnSerial;
    settings.name = first.portA();
    panel.setConnectionSettings(settings);
    QVERIFY(panel.openConnection());
    QCOMPARE(panel.serialPortName(), first.portA());

    settings.name = second.portA();
    panel.form().connectionWidget->selectPort(second.portA());
    // The widget reports the change as the user's selection would.
    emit panel.form().connectionWidget->connectionConfigChanged();
    // The reopen happens within the emit: right after it the panel is open on the second port and
    // its settings name it, with no event loop turn in between.
    QVERIFY(panel.isOpen());
    QCOMPARE(panel.serialPortName(), second.portA());
    QCOMPARE(panel.connectionSettings().name, second.portA());
}

void TestSerialPortWidget::logRecordsTrafficWithSerialHeader()
{
    QTemporaryDir dir;
    FormatSetting format;
    format.LogSaveFlag = true;
    format.LogFilePath = dir.filePath(QStringLiteral("panel.log"));
    SerialPanelRig rig;
    START_RIG(rig, &format);
    // The log path is set before the rig starts, so logging is on from the first received byte.
    QCOMPARE(rig.panel->currentLogFilePath(), dir.filePath(QStringLiteral("panel.log")));
    rig.deviceWrites("logged line\n");
    QTRY_COMPARE_WITH_TIMEOUT(rig.pane(), QStringLiteral("logged line\n"), Wait);
    QString error;
    QVERIFY2(rig.panel->saveLog(&error), qPrintable(error));
    QFile file(dir.filePath(QStringLiteral("panel.log")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The header has a port line, then a baud line with a leading space, then a blank line; 115200
    // is the rate the rig uses when no rate is passed.
    QVERIFY2(text.contains("Port Name: " + rig.pty.portA().toUtf8() + "\n Baudrate: 115200\n\n"),
             text.constData());
    QVERIFY(text.endsWith("logged line\n"));
    rig.panel->onRefreshAvalablePorts();
    // logText shows only the file name, while the label's tool tip carries the full path.
    QCOMPARE(rig.panel->logText(), QStringLiteral("panel.log"));
    QCOMPARE(rig.panel->form().logLabel->toolTip(), dir.filePath(QStringLiteral("panel.log")));
}

void TestSerialPortWidget::logFailureShowsWarningBox()
{
    QTemporaryDir dir;
    FormatSetting format;
    format.LogSaveFlag = true;
    format.LogFilePath = dir.path(); // a folder, not a file
    SerialPanelRig rig;
    START_RIG(rig, &format);
    rig.deviceWrites("x");
    QTRY_COMPARE_WITH_TIMEOUT(rig.pane(), QStringLiteral("x"), Wait);
    // onSaveData tries to write the log to a folder path and fails; the panel then holds a warning
    // box as a child, found here by its object name.
    rig.panel->onSaveData();
    auto *box = rig.panel->findChild<QMessageBox *>(QStringLiteral("logWarningBox"));
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QStringLiteral("Warning"));
    QVERIFY2(box->text().contains(dir.path()), qPrintable(box->text()));
    QVERIFY(!rig.panel->isRecording()); // logging stops until switched on again
    QVERIFY(rig.panel->isOpen());       // the connection stays as it was
    // The test closes the box itself before the slot ends.
    box->close();
}

// QTEST_MAIN creates the application object that the widgets need and runs every slot.
QTEST_MAIN(TestSerialPortWidget)
#include "tst_serialportwidget.moc"
