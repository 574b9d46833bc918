#pragma once

#include "connection/connectionsettings.h"

#include <QWidget>

class NetworkParametersEditor;
class QComboBox;
class QLabel;
class QStackedWidget;
class SerialParametersEditor;

// Editor of one ConnectionSettings: the serial ports present (plus "TCP/UDP" for network
// connections), a mode row while the network entry is chosen, and one parameter page per
// transport. It keeps its own copy of the record up to date as the user edits and never opens a
// connection itself. A port panel embeds one in its settings pane; the options dialog's Port tab
// embeds one too and simply ignores the two signals (load/commit below).
class ConnectionSettingsWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ConnectionSettingsWidget(QWidget *parent = nullptr);

    // Loads a record and shows it; emits nothing. A network mode the mode box does not offer
    // (such as 6) is shown, and kept, as TCP client.
    void setConnectionSettings(const ConnectionSettings &settings);
    ConnectionSettings connectionSettings() const { return m_settings; }
    // Reads every editor of the current page back into the copy; call before taking the record.
    void commitEdits();

    // The options dialog's vocabulary for the same two steps.
    void load(const ConnectionSettings &settings) { setConnectionSettings(settings); }
    void commit(ConnectionSettings &settings)
    {
        commitEdits();
        settings = m_settings;
    }

    // Re-enumerates the serial ports (SerialPortEnumerator) keeping the selection. With no port
    // at all the list offers "Default (COM2)"; the last entry is always "TCP/UDP".
    void fillPortList();
    // Selects the serial entry of that port name, signals blocked. A port that is not listed
    // gets an entry of its own, "<name> (not present)", which is selected; then it returns false.
    bool selectPort(const QString &portName);
    // The selected entry's port name ("TCP/UDP" for the network entry).
    QString currentPortName() const;
    bool isSerialEntrySelected() const;

signals:
    // The port or the mode changed: the connection must be rebuilt.
    void connectionConfigChanged();
    // Any value changed.
    void settingsEdited();

private slots:
    void on_portBox_currentIndexChanged(int index);
    void on_modeBox_currentIndexChanged(int index);
    void onSerialEdited();
    void onNetworkEdited(NetworkParametersEditor *page);

protected:
    void changeEvent(QEvent *event) override;

private:
    static QString entryPortName(const QComboBox *box, int index);
    bool isSerialEntry(int index) const;
    bool isAbsentEntry(int index) const;
    // Item data role that marks the entry of a port that is not present.
    static constexpr int AbsentRole = Qt::UserRole + 1;
    void showSerialPage();
    void showNetworkPage();
    void showPage(QWidget *page);
    NetworkParametersEditor *networkPage(int connMode) const;
    void alignLabels();

    ConnectionSettings m_settings;
    QLabel *m_portLabel = nullptr;
    QComboBox *m_portBox = nullptr;
    QLabel *m_modeLabel = nullptr;
    QComboBox *m_modeBox = nullptr;
    QStackedWidget *m_stack = nullptr;
    SerialParametersEditor *m_serialPage = nullptr;
    NetworkParametersEditor *m_tcpClientPage = nullptr;
    NetworkParametersEditor *m_tcpServerPage = nullptr;
    NetworkParametersEditor *m_udpServerPage = nullptr;
    NetworkParametersEditor *m_udpClientPage = nullptr;
};
