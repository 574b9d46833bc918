// The port panel's send side: the send button, the loop, typing into the receive pane and the
// send history selector, around its SendPath.
#include "panel/serialportwidget.h"

#include "connection/connectioncontroller.h"
#include "panel/receivepane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>

// ---------------------------------------------------------------------------------------------
// Sending

bool SerialPortWidget::needsOpenBeforeSend() const
{
    // Any run state other than Running means a send opens first.
    if (m_runState != Running)
        return true;
    // For a TCP client, a connection that is still being established counts as present, so a send
    // does not start a second connect.
    if (m_settings.connMode == ConnTcpClient)
        return !m_controller->hasTcpClient(); // connecting counts: the frame waits
    return !isOpen();
}

void SerialPortWidget::on_sendButton_clicked()
{
    // The editor text is read before any open. An empty editor gives an empty frame, which is
    // still handed to sendData.
    const QString text = m_ui.textEdit->toPlainText();
    // An open connection is used as it is: opening again would restart a listening server
    // (dropping its clients) or re-bind a UDP socket (forgetting its peers).
    if (needsOpenBeforeSend())
        openConnection(QString());
    const QByteArray frame = prepareSend(text, SendPath::Origin::Manual);
    sendData(frame);
}

void SerialPortWidget::onSendData()
{
    // A loop tick does nothing unless the current mode's connection is open and the loop option is
    // on, so a tick arriving after a close or after the loop is switched off sends nothing.
    if (!m_controller->isOpen(m_settings.connMode) || !m_format.AutoSend)
        return;
    const QString text = m_ui.textEdit->toPlainText();
    // With Line by Line, each tick sends the line that m_send.nextLine picks from the editor text;
    // otherwise the whole text goes out on every tick.
    const QByteArray frame = m_format.LineByLine
                                 ? prepareSend(m_send.nextLine(text), SendPath::Origin::LoopLine)
                                 : prepareSend(text, SendPath::Origin::Loop);
    sendData(frame);
}

QByteArray SerialPortWidget::prepareSend(const QString &text, SendPath::Origin origin)
{
    // Empty input returns an empty frame without touching the counter, the history or the display;
    // only a manual send puts focus back in the editor.
    if (text.isEmpty()) {
        if (origin == SendPath::Origin::Manual)
            m_ui.textEdit->setFocus();
        return QByteArray();
    }
    // SendPath builds the frame from m_format, as hex when the Hex send button is checked. The
    // full editor text is passed separately because in line-by-line mode text is a single line.
    const SendPath::Prepared prepared = m_send.prepare(text, m_ui.hexSendRadio->isChecked(),
                                                       m_format, origin,
                                                       m_ui.textEdit->toPlainText());
    // The Tx counter grows by the prepared size here, before sendData is called.
    m_txCount += quint32(prepared.frame.size());
    if (prepared.rewriteEditor) {
        m_ui.textEdit->clear();
        m_ui.textEdit->setPlainText(prepared.editorText);
    }
    // A history change is announced as a settings change, except while m_updatingUi is set.
    if (prepared.historyChanged && !m_updatingUi)
        emit settingsChanged();
    // Sent bytes appear in the receive view only with Display Send on and a non-empty frame.
    if (m_format.DisplaySendMsg && !prepared.frame.isEmpty()) {
        recordTraffic(prepared.frame, false, rxData::Sent);
        displayPortBuffer();
    }
    if (prepared.historyChanged)
        refillSendBox();
    return prepared.frame;
}

void SerialPortWidget::refillSendBox()
{
    QComboBox *box = m_ui.sendBox;
    // Signals are blocked so that clearing and refilling the selector emits no index changes.
    const QSignalBlocker blocker(box);
    box->clear();
    // Items follow the order of the history entries; on_sendBox_activated relies on this to map an
    // index back to the full entry.
    for (const QString &entry : m_send.history().entries())
        box->addItem(SendHistory::label(entry));
    if (box->count() > 0)
        box->setCurrentIndex(0);
}

void SerialPortWidget::sendData(const QByteArray &frame)
{
    reportConsoleTraffic(frame, true);
    // A TCP client with no socket, not even one connecting, is reopened here, so loop and typed
    // sends also restart it. selectedClientRow gives -1 when no row is selected.
    if (m_settings.connMode == ConnTcpClient && !m_controller->hasTcpClient())
        openConnection(QString());
    m_controller->send(m_settings, frame, selectedClientRow());
}

void SerialPortWidget::sendFrame(const QByteArray &frame)
{
    // Counts and displays a ready-made frame the way prepareSend does, then refreshes the counter
    // labels at once.
    m_txCount += quint32(frame.size());
    if (m_format.DisplaySendMsg && !frame.isEmpty()) {
        recordTraffic(frame, false, rxData::Sent);
        displayPortBuffer();
    }
    sendData(frame);
    refreshCounterLabels();
}

void SerialPortWidget::onTyped(const QString &text)
{
    // Typing is sent only while open and in text send mode, as UTF-8 with no display; for example
    // "é" counts as 2 Tx bytes.
    if (!isOpen() || m_format.SendMsgFormat != MsgText)
        return;
    const QByteArray bytes = text.toUtf8();
    m_txCount += quint32(bytes.size());
    sendData(bytes);
}

void SerialPortWidget::on_autoSendBox_clicked()
{
    // The spin box interval is stored even when the loop is being switched off.
    m_format.SendInterval = m_ui.sendIntervelSB->value();
    m_displayTimer.setInterval(DisplayIntervalMs);
    m_format.AutoSend = m_ui.autoSendBox->isChecked();
    if (!m_format.AutoSend) {
        m_send.stopLoop();
        return;
    }
    applySendInterval();
    // While Closed, only the option is stored and the loop is not started.
    if (m_runState != Closed)
        m_send.startLoop();
}

void SerialPortWidget::on_sendIntervelSB_valueChanged(int value)
{
    // Ignored while the widgets are filled from settings, so loading does not write the interval
    // back.
    if (m_updatingUi)
        return;
    m_format.SendInterval = value;
    applySendInterval();
}

void SerialPortWidget::on_cbLinebyLine_stateChanged(int state)
{
    Q_UNUSED(state);
    // Any change of the box re-reads all send options from the widgets.
    readSendOptionsFromWidgets();
}

void SerialPortWidget::on_sendChecksumBox_activated(int index)
{
    // The checksum is stored as the item's code, not its index.
    m_format.SendChecksum = m_ui.sendChecksumBox->itemData(index).toInt();
}

void SerialPortWidget::on_sendBox_activated(int index)
{
    const QStringList &entries = m_send.history().entries();
    // An index outside the history does nothing.
    if (index < 0 || index >= entries.size())
        return;
    m_ui.textEdit->clear();
    m_ui.textEdit->setPlainText(entries.at(index));
}

void SerialPortWidget::on_sendBox_activated(const QString &text)
{
    Q_UNUSED(text);
    // The shown text is a label made from the entry, so the entry is found through the current
    // index instead.
    on_sendBox_activated(m_ui.sendBox->currentIndex());
}
