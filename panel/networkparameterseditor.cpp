/*
 * Builds the page for one network mode as a two-column grid of label and editor rows, then moves
 * values between those editors and a ConnectionSettings record. The constructor adds rows through
 * addHostRow, addPortRow and addBindRow, which all go through addRow, so the order of calls is the
 * order on screen. load fills the editors with change signals silenced. applyEdits reads them
 * back, and commit also records the mode and updates the host history. Only user edits of ports
 * and changes of host text emit edited.
 */
#include "panel/networkparameterseditor.h"

#include "panel/boundedintvalidator.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

namespace {
// Every page looks up its strings in the one "ConnectionSettingsWidget" context, whichever widget
// holds it, so all copies share the same translations.
QString trForm(const char *text)
{
    return QCoreApplication::translate("ConnectionSettingsWidget", text);
}

// Every port field holds a 16-bit port; anything else becomes 0 rather than reaching a socket
// truncated to some other port.
int portFromText(const QString &text)
{
    return udpPortFromText(text);
}

// Only the client modes have a host box and therefore a host history; commit uses this to decide
// whether to touch targetHosts.
bool isHostPage(int mode)
{
    return mode == ConnTcpClient || mode == ConnUdpClient;
}

// Any unknown code falls to ConnTcpClient (a code of 7 builds the TCP client page), so m_mode is
// always one of the four modes and every later switch's default branch means TCP client.
int normalizedMode(int mode)
{
    switch (mode) {
    case ConnTcpServer:
    case ConnUdpServer:
    case ConnUdpClient:
        return mode;
    default:
        return ConnTcpClient;
    }
}
} // namespace

NetworkParametersEditor::NetworkParametersEditor(int connMode, QWidget *parent)
    : QWidget(parent)
    , m_mode(normalizedMode(connMode))
{
    // The layout must be installed on this widget before any row is added, because addRow finds it
    // through layout().
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Column 1 holds the editors and takes all extra width, so the labels keep their natural size.
    layout->setColumnStretch(1, 1);

    switch (m_mode) {
    case ConnTcpServer:
        setObjectName(QStringLiteral("tcpServerPage"));
        m_bindBox = addBindRow(QStringLiteral("tcpServerBindLb"), QStringLiteral("tcpServerBindBox"));
        // The item data is the special address as an int; selectBind finds the shown entry by this
        // value.
        m_bindBox->addItem(trForm("Any"), int(QHostAddress::Any));
        m_bindBox->addItem(trForm("AnyIPv4"), int(QHostAddress::AnyIPv4));
        m_bindBox->addItem(trForm("LocalHost"), int(QHostAddress::LocalHost));
        m_bindBox->addItem(trForm("LocalHostIPv6"), int(QHostAddress::LocalHostIPv6));
        m_portEdit = addPortRow(QStringLiteral("tcpServerPortLb"), trForm("Port"),
                                QStringLiteral("tcpServerPortBox"));
        break;
    case ConnUdpServer:
        setObjectName(QStringLiteral("udpServerPage"));
        m_bindBox = addBindRow(QStringLiteral("udpServerBindLb"), QStringLiteral("udpServerBindBox"));
        m_bindBox->addItem(trForm("AnyIPv4"), int(QHostAddress::AnyIPv4));
        m_portEdit = addPortRow(QStringLiteral("udpServerPortLb"), trForm("Port"),
                                QStringLiteral("udpServerPortBox"));
        break;
    case ConnUdpClient:
        setObjectName(QStringLiteral("udpClientPage"));
        m_hostBox = addHostRow(QStringLiteral("udpClientHostLb"), trForm("Dest Host"),
                               QStringLiteral("udpClientHostBox"));
        m_portEdit = addPortRow(QStringLiteral("udpClientPortLb"), trForm("Dest Port"),
                                QStringLiteral("udpClientPortBox"));
        m_localPortEdit = addPortRow(QStringLiteral("udpClientLocalPortLb"), trForm("Local Port"),
                                     QStringLiteral("udpClientLocalPortBox"));
        // Fires for typed and picked host text alike; the port edits are connected inside
        // addPortRow.
        connect(m_hostBox, &QComboBox::currentTextChanged, this,
                &NetworkParametersEditor::on_udpClientHostBox_currentTextChanged);
        break;
    default:
        setObjectName(QStringLiteral("tcpClientPage"));
        m_hostBox = addHostRow(QStringLiteral("tcpClientHostLb"), trForm("Host"),
                               QStringLiteral("tcpClientHostBox"));
        m_portEdit = addPortRow(QStringLiteral("tcpClientPortLb"), trForm("Port"),
                                QStringLiteral("tcpClientPortBox"));
        connect(m_hostBox, &QComboBox::currentTextChanged, this,
                &NetworkParametersEditor::on_tcpClientHostBox_currentTextChanged);
        break;
    }
    // Runs only after the bind items exist, since it selects one of them by its data.
    selectBind();
}

void NetworkParametersEditor::addRow(const QString &labelName, const QString &labelText,
                                     QWidget *editor)
{
    auto *layout = static_cast<QGridLayout *>(this->layout());
    auto *label = new QLabel(labelText, this);
    label->setObjectName(labelName);
    label->setBuddy(editor);
    // rowCount() gives each new pair the row below the ones already added.
    const int row = layout->rowCount();
    layout->addWidget(label, row, 0);
    layout->addWidget(editor, row, 1);
    // Kept in creation order for labels().
    m_labels.append(label);
}

QLineEdit *NetworkParametersEditor::addPortRow(const QString &labelName, const QString &labelText,
                                               const QString &editName)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(editName);
    // The validator is parented to the edit and is deleted with it.
    edit->setValidator(new BoundedIntValidator(0, 65535, edit));
    addRow(labelName, labelText, edit);
    // textEdited fires only on user input, not on setText, so load() emits nothing through this
    // connection.
    connect(edit, &QLineEdit::textEdited, this, &NetworkParametersEditor::edited);
    return edit;
}

QComboBox *NetworkParametersEditor::addHostRow(const QString &labelName, const QString &labelText,
                                               const QString &boxName)
{
    auto *box = new QComboBox(this);
    box->setObjectName(boxName);
    box->setEditable(true);
    // Hosts enter the history when a connection is started, not on every Return.
    box->setInsertPolicy(QComboBox::NoInsert);
    addRow(labelName, labelText, box);
    return box;
}

QComboBox *NetworkParametersEditor::addBindRow(const QString &labelName, const QString &boxName)
{
    auto *box = new QComboBox(this);
    box->setObjectName(boxName);
    addRow(labelName, trForm("Bind"), box);
    return box;
}

QList<QLabel *> NetworkParametersEditor::labels() const
{
    return m_labels;
}

void NetworkParametersEditor::selectBind()
{
    // The client pages have no bind box.
    if (!m_bindBox)
        return;
    // The transport always listens on this wildcard address; the box only shows it.
    const int shown = m_mode == ConnTcpServer ? int(QHostAddress::Any) : int(QHostAddress::AnyIPv4);
    const QSignalBlocker blocker(m_bindBox);
    // When the address is missing, findData returns -1 and qMax falls back to the first item; the
    // blocker keeps the selection silent.
    m_bindBox->setCurrentIndex(qMax(0, m_bindBox->findData(shown)));
}

void NetworkParametersEditor::load(const ConnectionSettings &settings)
{
    selectBind();
    if (m_hostBox) {
        // A copy, so the record's own history stays as it is.
        QStringList shown = settings.targetHosts;
        if (!settings.targetHost.isEmpty() && !shown.contains(settings.targetHost))
            shown.append(settings.targetHost);
        // clear, addItems and setEditText would each emit currentTextChanged and so edited.
        const QSignalBlocker blocker(m_hostBox);
        m_hostBox->clear();
        m_hostBox->addItems(shown);
        if (!settings.targetHost.isEmpty())
            m_hostBox->setEditText(settings.targetHost);
        else
            m_hostBox->setEditText(shown.isEmpty() ? QString() : shown.constLast());
    }
    // The default branch fills both TCP pages from targetPort.
    switch (m_mode) {
    case ConnUdpServer:
        m_portEdit->setText(QString::number(settings.udpServerPort));
        break;
    case ConnUdpClient:
        m_portEdit->setText(QString::number(settings.targetPort));
        m_localPortEdit->setText(QString::number(settings.udpLocalPort));
        break;
    default:
        m_portEdit->setText(QString::number(settings.targetPort));
        break;
    }
}

void NetworkParametersEditor::applyEdits(ConnectionSettings &settings) const
{
    // Trimmed, so spaces around a pasted host never end up in the record or in the history.
    if (m_hostBox)
        settings.targetHost = m_hostBox->currentText().trimmed();
    switch (m_mode) {
    case ConnUdpServer:
        settings.udpServerPort = portFromText(m_portEdit->text());
        break;
    case ConnUdpClient:
        settings.targetPort = portFromText(m_portEdit->text());
        settings.udpLocalPort = portFromText(m_localPortEdit->text());
        break;
    default:
        settings.targetPort = portFromText(m_portEdit->text());
        break;
    }
}

void NetworkParametersEditor::commit(ConnectionSettings &settings) const
{
    settings.connMode = m_mode;
    applyEdits(settings);
    // An empty host is never added to the history.
    if (isHostPage(m_mode) && !settings.targetHost.isEmpty()) {
        // Removing before appending moves a repeated host to the end: with a history of a, b, c
        // and host b, the list becomes a, c, b.
        settings.targetHosts.removeAll(settings.targetHost);
        settings.targetHosts.append(settings.targetHost);
        // The oldest entries are at the front, so the ones dropped to respect the limit are always
        // the oldest.
        while (settings.targetHosts.size() > ConnectionSettings::MaxRememberedHosts)
            settings.targetHosts.removeFirst();
    }
}

// Both host slots only forward to edited; the text itself is read later by applyEdits.
void NetworkParametersEditor::on_tcpClientHostBox_currentTextChanged(const QString &)
{
    emit edited();
}

void NetworkParametersEditor::on_udpClientHostBox_currentTextChanged(const QString &)
{
    emit edited();
}
