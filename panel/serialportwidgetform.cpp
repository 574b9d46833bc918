#include "panel/serialportwidgetform.h"

#include "codec/checksum.h"
#include "codec/sendframe.h"
#include "panel/connectionsettingswidget.h"
#include "panel/elidingstatuslabel.h"
#include "panel/receivefindbar.h"
#include "panel/receivepane.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QPlainTextEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("SerialPortWidget", text);
}

template<typename T>
T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

template<typename Label = QLabel>
Label *statusLabel(const char *name, QStatusBar *bar, int maximumWidth, int stretch)
{
    auto *label = named(new Label(bar), name);
    label->setIndent(3);
    label->setTextFormat(Qt::RichText);
    if (maximumWidth > 0)
        label->setMaximumWidth(maximumWidth);
    bar->addWidget(label, stretch);
    return label;
}
} // namespace

void SerialPortWidgetForm::setupUi(QWidget *panel)
{
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);

    splitter = named(new QSplitter(Qt::Horizontal, panel), "splitter");
    splitter->setChildrenCollapsible(true);
    panelLayout->addWidget(splitter, 1);

    // Settings pane: connection, Connections list, receive and send options.
    settingsPane = named(new QScrollArea(splitter), "settingsPane");
    settingsPane->setWidgetResizable(true);
    settingsPane->setFrameShape(QFrame::NoFrame);
    auto *settingsContents = new QWidget(settingsPane);
    auto *settingsLayout = new QVBoxLayout(settingsContents);
    settingsLayout->setContentsMargins(4, 4, 4, 4);

    connectionWidget = named(new ConnectionSettingsWidget(settingsContents), "connectionWidget");
    settingsLayout->addWidget(connectionWidget);

    clientTw = named(new QTreeWidget(settingsContents), "clientTw");
    clientTw->setColumnCount(1);
    clientTw->setHeaderLabels({tr("Connections")});
    clientTw->setRootIsDecorated(false);
    clientTw->setMaximumHeight(140);
    clientTw->hide();
    settingsLayout->addWidget(clientTw);

    auto *receiveGroup = named(new QGroupBox(tr("Receive"), settingsContents), "receiveGroup");
    auto *receiveLayout = new QGridLayout(receiveGroup);
    asciiRadio = named(new QRadioButton(tr("Text"), receiveGroup), "asciiRadio");
    hexRadio = named(new QRadioButton(tr("Hex"), receiveGroup), "hexRadio");
    auto *receiveFormat = new QButtonGroup(receiveGroup);
    receiveFormat->addButton(asciiRadio);
    receiveFormat->addButton(hexRadio);
    asciiRadio->setChecked(true);
    rxAutoFeedLine = named(new QCheckBox(tr("Auto FL"), receiveGroup), "rxAutoFeedLine");
    sbAutoFlInterval = named(new QSpinBox(receiveGroup), "sbAutoFlInterval");
    sbAutoFlInterval->setRange(1, 1000000);
    sbAutoFlInterval->setValue(30);
    sbAutoFlInterval->setSuffix(tr(" ms"));
    displayTimeBox = named(new QCheckBox(tr("Display Time"), receiveGroup), "displayTimeBox");
    receiveLayout->addWidget(asciiRadio, 0, 0);
    receiveLayout->addWidget(hexRadio, 0, 1);
    receiveLayout->addWidget(rxAutoFeedLine, 1, 0);
    receiveLayout->addWidget(sbAutoFlInterval, 1, 1);
    receiveLayout->addWidget(displayTimeBox, 2, 0, 1, 2);
    receiveLayout->setColumnStretch(1, 1);
    settingsLayout->addWidget(receiveGroup);

    // The send options in one narrow column: the long check box texts get rows of their own and
    // their selectors sit under them, so that the pane stays a compact column beside the data.
    auto *sendGroup = named(new QGroupBox(tr("Send"), settingsContents), "sendGroup");
    auto *sendLayout = new QGridLayout(sendGroup);
    asciiSendRaido = named(new QRadioButton(tr("Text"), sendGroup), "asciiSendRaido");
    hexSendRadio = named(new QRadioButton(tr("Hex"), sendGroup), "hexSendRadio");
    auto *sendFormat = new QButtonGroup(sendGroup);
    sendFormat->addButton(asciiSendRaido);
    sendFormat->addButton(hexSendRadio);
    asciiSendRaido->setChecked(true);
    autoSendBox = named(new QCheckBox(tr("Loop"), sendGroup), "autoSendBox");
    sendIntervelSB = named(new QSpinBox(sendGroup), "sendIntervelSB");
    sendIntervelSB->setRange(10, 1000000000);
    sendIntervelSB->setSingleStep(100);
    sendIntervelSB->setValue(1000);
    auto *msLabel = named(new QLabel(tr("ms"), sendGroup), "sendIntervalUnitLb");
    txAutoFeedLine = named(new QCheckBox(tr("Auto Feed Ending "), sendGroup), "txAutoFeedLine");
    cbTxLem = named(new QComboBox(sendGroup), "cbTxLem");
    for (const LineEndingChoice &choice : lineEndingChoices())
        cbTxLem->addItem(choice.label, choice.code);
    sendChecksumLb = named(new QLabel(tr("Append Checksum"), sendGroup), "sendChecksumLb");
    sendChecksumBox = named(new QComboBox(sendGroup), "sendChecksumBox");
    sendChecksumBox->setToolTip(tr("Checksum appended automatically after each sent frame"));
    for (const ChecksumChoice &choice : checksumChoices())
        sendChecksumBox->addItem(choice.label, choice.code);
    sendChecksumLb->setBuddy(sendChecksumBox);
    displaySendBox = named(new QCheckBox(tr("Display Send"), sendGroup), "displaySendBox");
    cbLinebyLine = named(new QCheckBox(tr("Line by Line"), sendGroup), "cbLinebyLine");
    sendLayout->addWidget(asciiSendRaido, 0, 0);
    sendLayout->addWidget(hexSendRadio, 0, 1);
    sendLayout->addWidget(autoSendBox, 1, 0);
    auto *intervalRow = new QHBoxLayout;
    intervalRow->addWidget(sendIntervelSB, 1);
    intervalRow->addWidget(msLabel);
    sendLayout->addLayout(intervalRow, 1, 1);
    sendLayout->addWidget(txAutoFeedLine, 2, 0, 1, 2);
    sendLayout->addWidget(cbTxLem, 3, 0, 1, 2);
    sendLayout->addWidget(sendChecksumLb, 4, 0, 1, 2);
    sendLayout->addWidget(sendChecksumBox, 5, 0, 1, 2);
    sendLayout->addWidget(displaySendBox, 6, 0, 1, 2);
    sendLayout->addWidget(cbLinebyLine, 7, 0, 1, 2);
    sendLayout->setColumnStretch(1, 1);
    settingsLayout->addWidget(sendGroup);
    settingsLayout->addStretch(1);

    // A selector sized to its longest entry (a port with a long USB description) would widen
    // the whole column; the entries are shown in full in the open list.
    for (QComboBox *box : settingsContents->findChildren<QComboBox *>()) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(SettingsSelectorCharacters);
    }
    settingsPane->setWidget(settingsContents);

    // Data area: the receive pane (find bar over the view) above the send editor.
    dataSplitter = named(new QSplitter(Qt::Vertical, splitter), "dataSplitter");
    dataSplitter->setChildrenCollapsible(false);
    receivePane = named(new QWidget(dataSplitter), "receivePane");
    auto *receiveStack = new QVBoxLayout(receivePane);
    receiveStack->setContentsMargins(0, 0, 0, 0);
    receiveStack->setSpacing(0);
    textBrowser = named(new ReceivePane(receivePane), "textBrowser");
    receiveFindBar = new ReceiveFindBar(textBrowser, panel, receivePane);
    receiveFindBar->setObjectName(QStringLiteral("receiveFindBar"));
    receiveStack->addWidget(receiveFindBar);
    receiveStack->addWidget(textBrowser, 1);

    // Send area: the editor over the full width, the Send button and the history beside it.
    auto *sendArea = named(new QWidget(dataSplitter), "sendArea");
    auto *sendAreaLayout = new QGridLayout(sendArea);
    sendAreaLayout->setContentsMargins(0, 4, 0, 0);
    textEdit = named(new QPlainTextEdit(sendArea), "textEdit");
    sendButton = named(new QPushButton(tr("Send"), sendArea), "sendButton");
    sendButton->setToolTip(tr("Ctrl + Enter"));
    sendBox = named(new QComboBox(sendArea), "sendBox");
    sendBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    sendBox->setMinimumContentsLength(HistorySelectorCharacters);
    sendAreaLayout->addWidget(textEdit, 0, 0, 3, 1);
    sendAreaLayout->addWidget(sendButton, 0, 1);
    sendAreaLayout->addWidget(sendBox, 1, 1);
    sendAreaLayout->setRowStretch(2, 1);
    sendAreaLayout->setColumnStretch(0, 1);

    dataSplitter->addWidget(receivePane);
    dataSplitter->addWidget(sendArea);
    // Extra height goes to the receive pane; the send area keeps the height it was given.
    dataSplitter->setStretchFactor(0, 1);
    dataSplitter->setStretchFactor(1, 0);

    splitter->addWidget(settingsPane);
    splitter->addWidget(dataSplitter);
    // Extra width goes to the data area; the panel turns the stored proportions into widths
    // once it has a size of its own.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);

    statusbar = named(new QStatusBar(panel), "statusbar");
    statusbar->setSizeGripEnabled(false);
    // In a narrow panel a long status text ("The socket has started establishing a
    // connection...") runs past the right edge instead of widening the panel, and with it the
    // window for good.
    statusbar->setMinimumWidth(1);
    // In a narrow panel the labels share the width by their stretch, the state text taking the
    // largest share; the counters shorten too rather than leave it only what they do not need.
    stateLabel = statusLabel<ElidingStatusLabel>("stateLabel", statusbar, 0, 2);
    rxLabel = statusLabel<ElidingStatusLabel>("rxLabel", statusbar, 200, 1);
    txLabel = statusLabel<ElidingStatusLabel>("txLabel", statusbar, 200, 1);
    logLabel = statusLabel("logLabel", statusbar, 0, 0);
    // A status bar hides its labels for a message only while it is on screen itself, and then
    // in a way that a show still pending for a label just laid out undoes. A message that came
    // while the bar was not on screen (the window shows panel 0's counters itself, a panel just
    // added) left them standing under it. The labels are hidden here for as long as a message
    // shows, and shown again when it goes.
    const QList<QWidget *> labels{stateLabel, rxLabel, txLabel, logLabel};
    auto coveredByMessage = std::make_shared<QList<QWidget *>>();
    QObject::connect(statusbar, &QStatusBar::messageChanged, statusbar,
                     [labels, coveredByMessage](const QString &message) {
                         if (message.isEmpty()) {
                             for (QWidget *label : std::exchange(*coveredByMessage, {}))
                                 label->show();
                             return;
                         }
                         for (QWidget *label : labels) {
                             if (coveredByMessage->contains(label))
                                 continue;
                             // Hidden by the bar itself (not for good), or not yet.
                             if (!label->isHidden()
                                 || !label->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
                                 label->hide();
                                 coveredByMessage->append(label);
                             }
                         }
                     });
    panelLayout->addWidget(statusbar);
}

void SerialPortWidgetForm::alignOptionColumns()
{
    // The receive and send groups are separate grids; one first-column width for both lines
    // their Hex buttons and interval boxes up.
    const QList<QWidget *> firstColumn{asciiRadio, rxAutoFeedLine, asciiSendRaido, autoSendBox};
    int width = 0;
    for (const QWidget *widget : firstColumn)
        width = qMax(width, widget->sizeHint().width());
    for (QWidget *group : {asciiRadio->parentWidget(), asciiSendRaido->parentWidget()}) {
        if (auto *grid = qobject_cast<QGridLayout *>(group->layout()))
            grid->setColumnMinimumWidth(0, width);
    }
}
