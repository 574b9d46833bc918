#pragma once

class ConnectionSettingsWidget;
class ElidingStatusLabel;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QSplitter;
class QStatusBar;
class QTreeWidget;
class QWidget;
class ReceiveFindBar;
class ReceivePane;

// The widgets of a port panel, built in code the way a designer form would be, with the object
// names the rest of the program (and its tests) look them up by. Texts are translated in the
// panel's context.
struct SerialPortWidgetForm
{
    // Characters the settings pane's selectors and the send history selector show when closed.
    static constexpr int SettingsSelectorCharacters = 8;
    static constexpr int HistorySelectorCharacters = 10;

    QSplitter *splitter = nullptr;       // settings pane | data area
    QScrollArea *settingsPane = nullptr;
    ConnectionSettingsWidget *connectionWidget = nullptr;
    QTreeWidget *clientTw = nullptr;

    QRadioButton *asciiRadio = nullptr;
    QRadioButton *hexRadio = nullptr;
    QCheckBox *rxAutoFeedLine = nullptr;
    QSpinBox *sbAutoFlInterval = nullptr;
    QCheckBox *displayTimeBox = nullptr;

    QRadioButton *asciiSendRaido = nullptr;
    QRadioButton *hexSendRadio = nullptr;
    QCheckBox *autoSendBox = nullptr;
    QSpinBox *sendIntervelSB = nullptr;
    QCheckBox *txAutoFeedLine = nullptr;
    QComboBox *cbTxLem = nullptr;
    QLabel *sendChecksumLb = nullptr;
    QComboBox *sendChecksumBox = nullptr;
    QCheckBox *displaySendBox = nullptr;
    QCheckBox *cbLinebyLine = nullptr;

    QSplitter *dataSplitter = nullptr;   // receive pane over the send area
    QWidget *receivePane = nullptr;      // find bar over the receive view
    ReceiveFindBar *receiveFindBar = nullptr;
    ReceivePane *textBrowser = nullptr;
    QPlainTextEdit *textEdit = nullptr;
    QPushButton *sendButton = nullptr;
    QComboBox *sendBox = nullptr;

    QStatusBar *statusbar = nullptr;
    ElidingStatusLabel *stateLabel = nullptr;
    ElidingStatusLabel *rxLabel = nullptr;
    ElidingStatusLabel *txLabel = nullptr;
    QLabel *logLabel = nullptr;

    void setupUi(QWidget *panel);
    // Lines the receive and send options up; run again when the panel's font changes.
    void alignOptionColumns();
};
