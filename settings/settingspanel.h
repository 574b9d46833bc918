#pragma once

#include "connection/connectionsettings.h"
#include "settings/formatsetting.h"

#include <QWidget>

#include <functional>
#include <optional>

class ConnectionSettingsWidget;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTimeEdit;
class QTimer;

// One page of the options dialog: edits a copy of one panel's ConnectionSettings and
// FormatSetting in five tabs. The copies change only through load() and commit(); the caller
// takes them with connectionSettings() and formatSetting() once the dialog was accepted.
class SettingsPanel : public QWidget
{
    Q_OBJECT
public:
    // The platform dialogs behind the "..." / "Font..." / "Color..." buttons. Replaceable so that
    // a caller (or a test) can answer them without a modal dialog. An empty file name, an empty
    // optional and an invalid colour mean "cancelled".
    struct Pickers
    {
        std::function<QString(QWidget *parent, const QString &startPath)> logFile;
        std::function<std::optional<QFont>(QWidget *parent, const QFont &current)> font;
        std::function<QColor(QWidget *parent, const QColor &current)> colour;
    };

    explicit SettingsPanel(QWidget *parent = nullptr);

    void load(const ConnectionSettings &connectionSettings, const FormatSetting &formatSetting);
    // False with the message for the user in *errorText when the page cannot be committed.
    bool validate(QString *errorText = nullptr) const;
    void commit();

    ConnectionSettings connectionSettings() const { return m_connection; }
    FormatSetting formatSetting() const { return m_format; }

    void setPickers(const Pickers &pickers);
    static Pickers platformPickers();

    // Milliseconds per unit of the loop period selector: "ms", "s", "m", "h".
    static QList<QPair<QString, int>> sendIntervalUnits();

    static QString fontDescription(const QFont &font);

private slots:
    void on_rxAutoFeedLine_checkStateChanged(int state);
    void on_txAutoFeedLine_checkStateChanged(int state);
    void on_sendInterUnitCB_currentIndexChanged(int index);
    void on_filePathButton_clicked();
    void on_fontPB_clicked();
    void on_sendTextColorPB_clicked();
    void on_receiveTextColorPB_clicked();
    void onRefreshDisplay();
    void onTabChanged(int index);

private:
    QWidget *buildPortTab();
    QWidget *buildReceiveTab();
    QWidget *buildSendTab();
    QWidget *buildLogTab();
    QWidget *buildDisplayTab();
    void connectEditors();
    void showFont(const QFont &font);
    void showColour(QLineEdit *edit, QColor *target, const QColor &colour);
    void updateDependentEditors();
    QString editedPortName() const;

    ConnectionSettings m_connection;
    FormatSetting m_format;
    Pickers m_pickers;
    QTimer *m_refreshTimer = nullptr;

    QTabWidget *m_tabs = nullptr;
    ConnectionSettingsWidget *m_connectionWidget = nullptr;

    QRadioButton *m_asciiRadio = nullptr;
    QRadioButton *m_hexRadio = nullptr;
    QCheckBox *m_rxAutoFeedLine = nullptr;
    QSpinBox *m_autoFeedInterval = nullptr;
    QComboBox *m_rxLineEnding = nullptr;
    QCheckBox *m_displayTime = nullptr;
    QLineEdit *m_rxTimeFormat = nullptr;
    QLabel *m_rxTimePreview = nullptr;
    QLineEdit *m_txTimeFormat = nullptr;
    QLabel *m_txTimePreview = nullptr;

    QRadioButton *m_asciiSendRadio = nullptr;
    QRadioButton *m_hexSendRadio = nullptr;
    QCheckBox *m_autoSend = nullptr;
    QSpinBox *m_sendInterval = nullptr;
    QComboBox *m_sendIntervalUnit = nullptr;
    QCheckBox *m_txAutoFeedLine = nullptr;
    QComboBox *m_txLineEnding = nullptr;
    QCheckBox *m_displaySend = nullptr;
    QCheckBox *m_commentSupport = nullptr;
    QCheckBox *m_formatSend = nullptr;
    QComboBox *m_sendChecksum = nullptr;

    QCheckBox *m_saveLog = nullptr;
    QLineEdit *m_logFileName = nullptr;
    QLabel *m_logFileNamePreview = nullptr;
    QCheckBox *m_timestampEachLine = nullptr;
    QLineEdit *m_timestampFormat = nullptr;
    QLabel *m_timestampPreview = nullptr;
    QCheckBox *m_hourTimestamp = nullptr;
    QCheckBox *m_rotateAtTime = nullptr;
    QTimeEdit *m_rotateTime = nullptr;
    QCheckBox *m_rotateAtSize = nullptr;
    QSpinBox *m_rotateSize = nullptr;

    QLineEdit *m_fontEdit = nullptr;
    QLineEdit *m_sendColourEdit = nullptr;
    QLineEdit *m_receiveColourEdit = nullptr;
    QCheckBox *m_formatDisplayColour = nullptr;
    QSpinBox *m_displayBufferSize = nullptr;

    QFont m_font;
    QColor m_sendColour;
    QColor m_receiveColour;
};
