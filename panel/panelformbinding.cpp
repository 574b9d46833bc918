/*
 * Copies between a panel's FormatSetting and its form's option widgets: the show functions push
 * the record into the widgets, and the read functions pull the user's choices back. Each two-way
 * format is a pair of radio buttons, and combo boxes are matched by item data, not by position.
 */
#include "panel/panelformbinding.h"

#include "panel/receivepane.h"
#include "settings/formatsetting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>

namespace PanelFormBinding {

void showFormat(const SerialPortWidgetForm &ui, const FormatSetting &f)
{
    (f.ReceiveMsgForamt == MsgText ? ui.asciiRadio : ui.hexRadio)->setChecked(true);
    ui.rxAutoFeedLine->setChecked(f.RxAutoFeedLine);
    ui.sbAutoFlInterval->setValue(f.AutoFeedInterval);
    ui.displayTimeBox->setChecked(f.DisplayMsgTime);
    (f.SendMsgFormat == MsgText ? ui.asciiSendRaido : ui.hexSendRadio)->setChecked(true);
    ui.autoSendBox->setChecked(f.AutoSend);
    ui.sendIntervelSB->setValue(effectiveSendInterval(f.SendInterval));
    ui.txAutoFeedLine->setChecked(f.TxAutoFeedLine);
    // findData gives -1 for a value the combo lacks, and qMax turns that into the first item.
    ui.cbTxLem->setCurrentIndex(qMax(0, ui.cbTxLem->findData(f.TxLineEndingMode)));
    ui.sendChecksumBox->setCurrentIndex(qMax(0, ui.sendChecksumBox->findData(f.SendChecksum)));
    ui.displaySendBox->setChecked(f.DisplaySendMsg);
    ui.cbLinebyLine->setChecked(f.LineByLine);
    ui.textBrowser->setFont(f.LogFont);
    ui.textEdit->setFont(f.LogFont);
}

void showAutoFeed(const SerialPortWidgetForm &ui, const FormatSetting &format)
{
    ui.sbAutoFlInterval->setEnabled(format.RxAutoFeedLine);
    ui.cbTxLem->setEnabled(format.TxAutoFeedLine);
    // An unknown stored mode resets the combo to its first item; a known one leaves the selection
    // as it is.
    if (ui.cbTxLem->findData(format.TxLineEndingMode) < 0)
        ui.cbTxLem->setCurrentIndex(0);
}

void readDisplayOptions(const SerialPortWidgetForm &ui, FormatSetting &format)
{
    // An unchecked text button reads as hex.
    format.ReceiveMsgForamt = ui.asciiRadio->isChecked() ? MsgText : MsgHex;
    format.RxAutoFeedLine = ui.rxAutoFeedLine->isChecked();
    format.DisplaySendMsg = ui.displaySendBox->isChecked();
    format.DisplayMsgTime = ui.displayTimeBox->isChecked();
    format.SendMsgFormat = ui.asciiSendRaido->isChecked() ? MsgText : MsgHex;
    format.AutoSend = ui.autoSendBox->isChecked();
}

bool readSendOptions(const SerialPortWidgetForm &ui, FormatSetting &format)
{
    const int interval = ui.sendIntervelSB->value();
    // Compared before the overwrite, so the return reports a real change.
    const bool intervalChanged = interval != format.SendInterval;
    format.SendInterval = interval;
    format.LineByLine = ui.cbLinebyLine->isChecked();
    format.SendChecksum = ui.sendChecksumBox->currentData().toInt();
    format.TxAutoFeedLine = ui.txAutoFeedLine->isChecked();
    // Read only while the feed is on, so the combo that showAutoFeed disabled does not overwrite
    // the stored mode.
    if (format.TxAutoFeedLine)
        format.TxLineEndingMode = ui.cbTxLem->currentData().toInt();
    return intervalChanged;
}

void readAutoFeed(const SerialPortWidgetForm &ui, FormatSetting &format)
{
    format.RxAutoFeedLine = ui.rxAutoFeedLine->isChecked();
    format.AutoFeedInterval = ui.sbAutoFlInterval->value();
    format.TxAutoFeedLine = ui.txAutoFeedLine->isChecked();
    // Unlike readSendOptions, the line-ending mode is read even with the feed off.
    format.TxLineEndingMode = ui.cbTxLem->currentData().toInt();
}

} // namespace PanelFormBinding
