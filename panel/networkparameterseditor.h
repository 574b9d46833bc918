#pragma once

#include "connection/connectionsettings.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;

// Editor of one network mode's parameters: the "tcpClientPage", "tcpServerPage",
// "udpServerPage" or "udpClientPage" of the connection settings widget and of the options
// dialog's Port tab, chosen by the mode given at construction (ConnTcpClient, ConnTcpServer,
// ConnUdpServer, ConnUdpClient; any other code builds the TCP client page).
//
// Port fields accept 0..65535; what does not parse becomes 0 in the record. The bind boxes of the
// server pages only show the wildcard address the transport listens on.
class NetworkParametersEditor : public QWidget
{
    Q_OBJECT
public:
    explicit NetworkParametersEditor(int connMode, QWidget *parent = nullptr);

    int connMode() const { return m_mode; }

    // Shows the fields of this page's mode; emits nothing. Host pages list targetHosts plus
    // targetHost when the list lacks it (the record's list is not changed).
    void load(const ConnectionSettings &settings);
    // Writes this page back: connMode, ports, and for host pages targetHost and targetHosts
    // (the host moved to the end of the list, which runs from oldest to most recent).
    void commit(ConnectionSettings &settings) const;
    // Like commit, but leaves connMode and the host history alone: what the panel keeps up to
    // date while the user types.
    void applyEdits(ConnectionSettings &settings) const;

    QList<QLabel *> labels() const;

signals:
    // The user changed a value.
    void edited();

private slots:
    void on_tcpClientHostBox_currentTextChanged(const QString &text);
    void on_udpClientHostBox_currentTextChanged(const QString &text);

private:
    void addRow(const QString &labelName, const QString &labelText, QWidget *editor);
    QLineEdit *addPortRow(const QString &labelName, const QString &labelText,
                          const QString &editName);
    QComboBox *addHostRow(const QString &labelName, const QString &labelText,
                          const QString &boxName);
    QComboBox *addBindRow(const QString &labelName, const QString &boxName);
    void selectBind();

    int m_mode;
    QComboBox *m_hostBox = nullptr;
    QComboBox *m_bindBox = nullptr;
    QLineEdit *m_portEdit = nullptr;
    QLineEdit *m_localPortEdit = nullptr;
    QList<QLabel *> m_labels;
};
