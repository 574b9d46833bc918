/*
 * Edits one panel's ConnectionSettings through a port combo box and a stack of parameter pages.
 * The combo lists the detected serial ports, each carrying a string list of port data, followed by
 * one network entry that has no data; whether an entry has data decides serial versus network
 * throughout. Picking the network entry shows the mode box and the page for the chosen mode, while
 * picking a serial entry shows the serial page. m_settings is the working copy: a page loads from
 * it when shown and writes back into it on edits or commitEdits, and changes go out through
 * connectionConfigChanged and settingsEdited.
 */
#include "panel/connectionsettingswidget.h"

#include "connection/serialportenumerator.h"
#include "panel/networkparameterseditor.h"
#include "panel/serialparameterseditor.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QStackedWidget>

namespace {
QString networkEntryText()
{
    return QStringLiteral("TCP/UDP");
}
} // namespace

ConnectionSettingsWidget::ConnectionSettingsWidget(QWidget *parent)
    : QWidget(parent)
{
    // Until a record is loaded: serial mode, the UDP server port at its default, the rest blank.
    m_settings.connMode = ConnSerial;
    m_settings.name.clear();
    m_settings.baudRate = 0;
    m_settings.dataBits = 0;
    m_settings.parity = 0;
    m_settings.stopBits = 0;
    m_settings.flowControl = 0;
    m_settings.targetPort = 0;
    m_settings.targetHost.clear();
    m_settings.targetHosts.clear();
    m_settings.udpLocalPort = 0;
    m_settings.udpServerPort = 60000;

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Column 1 takes the extra width, so the combo boxes and pages grow while the labels keep
    // their size.
    layout->setColumnStretch(1, 1);

    m_portLabel = new QLabel(tr("Port"), this);
    m_portLabel->setObjectName(QStringLiteral("portLb"));
    m_portBox = new QComboBox(this);
    m_portBox->setObjectName(QStringLiteral("portBox"));
    m_portLabel->setBuddy(m_portBox);
    layout->addWidget(m_portLabel, 0, 0);
    layout->addWidget(m_portBox, 0, 1);

    m_modeLabel = new QLabel(tr("Mode"), this);
    m_modeLabel->setObjectName(QStringLiteral("modeModeLb"));
    m_modeBox = new QComboBox(this);
    m_modeBox->setObjectName(QStringLiteral("modeBox"));
    m_modeLabel->setBuddy(m_modeBox);
    layout->addWidget(m_modeLabel, 1, 0);
    layout->addWidget(m_modeBox, 1, 1);

    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("connParamsStack"));
    m_serialPage = new SerialParametersEditor(m_stack);
    m_tcpClientPage = new NetworkParametersEditor(ConnTcpClient, m_stack);
    m_tcpServerPage = new NetworkParametersEditor(ConnTcpServer, m_stack);
    m_udpServerPage = new NetworkParametersEditor(ConnUdpServer, m_stack);
    m_udpClientPage = new NetworkParametersEditor(ConnUdpClient, m_stack);
    m_stack->addWidget(m_serialPage);
    m_stack->addWidget(m_tcpClientPage);
    m_stack->addWidget(m_tcpServerPage);
    m_stack->addWidget(m_udpServerPage);
    m_stack->addWidget(m_udpClientPage);
    layout->addWidget(m_stack, 2, 0, 1, 2);

    {
        // Each item's data is the mode value that networkPage and the edit handlers read back
        // through currentData.
        const QSignalBlocker blocker(m_modeBox);
        m_modeBox->addItem(tr("TCP Client"), int(ConnTcpClient));
        m_modeBox->addItem(tr("TCP Server"), int(ConnTcpServer));
        m_modeBox->addItem(tr("UDP Client"), int(ConnUdpClient));
        m_modeBox->addItem(tr("UDP Server"), int(ConnUdpServer));
    }
    // The port list is filled before the signals below are connected, so the first selection does
    // not run the change handler.
    fillPortList();

    connect(m_portBox, &QComboBox::currentIndexChanged, this,
            &ConnectionSettingsWidget::on_portBox_currentIndexChanged);
    connect(m_modeBox, &QComboBox::currentIndexChanged, this,
            &ConnectionSettingsWidget::on_modeBox_currentIndexChanged);
    connect(m_serialPage, &SerialParametersEditor::edited, this,
            &ConnectionSettingsWidget::onSerialEdited);
    for (NetworkParametersEditor *page :
         {m_tcpClientPage, m_tcpServerPage, m_udpServerPage, m_udpClientPage}) {
        // The lambda passes the page that was edited, so onNetworkEdited can ignore any page that
        // is not shown.
        connect(page, &NetworkParametersEditor::edited, this,
                [this, page] { onNetworkEdited(page); });
    }

    // The widget starts on the serial page, matching the ConnSerial mode set above. The mode box
    // is shown only for the network entry.
    m_modeLabel->hide();
    m_modeBox->hide();
    showPage(m_serialPage);
    alignLabels();
}

void ConnectionSettingsWidget::changeEvent(QEvent *event)
{
    // The labels' common width was measured in the font of construction; a window that sets its
    // own font makes them wider.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        alignLabels();
    QWidget::changeEvent(event);
}

void ConnectionSettingsWidget::alignLabels()
{
    // Labels of every page, hidden ones included, get one common width, so the field column stays
    // in place when pages switch.
    QList<QLabel *> labels{m_portLabel, m_modeLabel};
    labels += m_serialPage->labels();
    for (NetworkParametersEditor *page :
         {m_tcpClientPage, m_tcpServerPage, m_udpServerPage, m_udpClientPage})
        labels += page->labels();
    int width = 0;
    for (QLabel *label : std::as_const(labels)) {
        label->setMinimumWidth(0);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        width = qMax(width, label->sizeHint().width());
    }
    for (QLabel *label : std::as_const(labels))
        label->setMinimumWidth(width);
}

void ConnectionSettingsWidget::showPage(QWidget *page)
{
    m_stack->setCurrentWidget(page);
    // Pages that are not shown must not make the widget as tall as the tallest page.
    for (int i = 0; i < m_stack->count(); ++i) {
        QWidget *w = m_stack->widget(i);
        if (w == page)
            w->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        else
            w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }
    // Adjusting sizes after the policy change makes the stack shrink to the shown page at once.
    page->adjustSize();
    m_stack->adjustSize();
}

NetworkParametersEditor *ConnectionSettingsWidget::networkPage(int connMode) const
{
    switch (connMode) {
    case ConnTcpServer: return m_tcpServerPage;
    case ConnUdpServer: return m_udpServerPage;
    case ConnUdpClient: return m_udpClientPage;
    // Any other mode, ConnSerial included, maps to the TCP client page.
    default: return m_tcpClientPage;
    }
}

void ConnectionSettingsWidget::fillPortList()
{
    const QSignalBlocker blocker(m_portBox);
    // Both the selected kind and the selected name are captured before clear() wipes the
    // selection. The index check keeps an empty box, as on the first fill, from counting as the
    // network entry.
    const bool networkSelected = m_portBox->currentIndex() >= 0 && !isSerialEntrySelected();
    const QString remembered = m_portBox->count() > 0 ? currentPortName() : QString();
    m_portBox->clear();

    const QList<SerialPortEntry> ports = SerialPortEnumerator::availablePorts();
    for (const SerialPortEntry &port : ports) {
        // The first element is the port name that entryPortName reads. A non-empty list is what
        // marks an entry as serial.
        QStringList data{port.portName, port.description, port.manufacturer,
                         port.systemLocation};
        // Vendor and product ids are appended in hexadecimal only when reported, so the list
        // length varies between ports.
        if (port.hasVendorId)
            data.append(QString::number(port.vendorId, 16));
        if (port.hasProductId)
            data.append(QString::number(port.productId, 16));
        QString text = portDisplayName(port.portName);
        if (!port.description.isEmpty())
            text += QStringLiteral(" (") + port.description + QLatin1Char(')');
        m_portBox->addItem(text, data);
    }
    // With no port detected, a COM2 entry still gives the serial page something to select.
    if (ports.isEmpty())
        m_portBox->addItem(tr("Default (COM2)"), QStringList{QStringLiteral("COM2")});
    // The network entry has no item data, which is what isSerialEntry tests. It stays last because
    // selectPort inserts before it.
    m_portBox->addItem(networkEntryText());

    // A network panel must not turn into a serial one because a device came or went, and a
    // serial port that went away stays the selected one (marked absent) rather than the
    // selection falling to whatever port is listed first.
    if (networkSelected)
        m_portBox->setCurrentIndex(m_portBox->count() - 1);
    else if (!remembered.isEmpty())
        selectPort(remembered);
}

// The name is the first element of the entry's data. An entry without data falls back to its text
// up to the first parenthesis, e.g. "TCP/UDP" stays "TCP/UDP". An index out of range gives an
// empty string.
QString ConnectionSettingsWidget::entryPortName(const QComboBox *box, int index)
{
    if (index < 0 || index >= box->count())
        return QString();
    const QStringList data = box->itemData(index).toStringList();
    if (!data.isEmpty())
        return data.constFirst();
    const QString text = box->itemText(index);
    const int paren = text.indexOf(QLatin1Char('('));
    return (paren < 0 ? text : text.left(paren)).trimmed();
}

bool ConnectionSettingsWidget::isSerialEntry(int index) const
{
    return index >= 0 && index < m_portBox->count()
           && !m_portBox->itemData(index).toStringList().isEmpty();
}

bool ConnectionSettingsWidget::isSerialEntrySelected() const
{
    return isSerialEntry(m_portBox->currentIndex());
}

QString ConnectionSettingsWidget::currentPortName() const
{
    return entryPortName(m_portBox, m_portBox->currentIndex());
}

// Returns true only when a listed serial entry of that name is selected. The blocker keeps the
// change handler from running.
bool ConnectionSettingsWidget::selectPort(const QString &portName)
{
    const QSignalBlocker blocker(m_portBox);
    for (int i = 0; i < m_portBox->count(); ++i) {
        // Absent placeholders are skipped here, so a port that comes back is picked over its
        // placeholder.
        if (isSerialEntry(i) && entryPortName(m_portBox, i) == portName
            && !isAbsentEntry(i)) {
            m_portBox->setCurrentIndex(i);
            return true;
        }
    }
    // An empty name leaves the selection as it is and adds no entry.
    if (portName.isEmpty())
        return false;
    // Not present (an adapter unplugged, a record from another machine): it stays the port,
    // as an entry of its own just before the network entry, until the user picks another.
    int absent = -1;
    // A placeholder already made for this name is reused, so repeated calls do not add duplicates.
    for (int i = 0; i < m_portBox->count() && absent < 0; ++i) {
        if (isAbsentEntry(i) && entryPortName(m_portBox, i) == portName)
            absent = i;
    }
    if (absent < 0) {
        // count - 1 is the network entry's index, so the insert lands just before it. qMax gives 0
        // for an empty box (count 0 yields -1).
        absent = qMax(0, m_portBox->count() - 1);
        m_portBox->insertItem(absent, tr("%1 (not present)").arg(portDisplayName(portName)),
                              QStringList{portName});
        // AbsentRole separates this placeholder from a listed port of the same name.
        m_portBox->setItemData(absent, true, AbsentRole);
    }
    m_portBox->setCurrentIndex(absent);
    return false;
}

bool ConnectionSettingsWidget::isAbsentEntry(int index) const
{
    return m_portBox->itemData(index, AbsentRole).toBool();
}

void ConnectionSettingsWidget::showSerialPage()
{
    m_modeLabel->hide();
    m_modeBox->hide();
    showPage(m_serialPage);
    // The page's fields are refilled from m_settings every time it is shown.
    m_serialPage->load(m_settings);
}

void ConnectionSettingsWidget::showNetworkPage()
{
    m_modeLabel->show();
    m_modeBox->show();
    // A serial or unknown mode maps to the TCP client page, and the next line writes that page's
    // mode back, so m_settings never stays in serial mode here.
    NetworkParametersEditor *page = networkPage(m_settings.connMode);
    m_settings.connMode = page->connMode();
    {
        const QSignalBlocker blocker(m_modeBox);
        // findData returns -1 for a mode the box lacks, and qMax then falls back to the first
        // item. The blocker keeps on_modeBox_currentIndexChanged from running again.
        m_modeBox->setCurrentIndex(qMax(0, m_modeBox->findData(m_settings.connMode)));
    }
    showPage(page);
    page->load(m_settings);
}

void ConnectionSettingsWidget::setConnectionSettings(const ConnectionSettings &settings)
{
    // The working copy is replaced as a whole before any page loads from it.
    m_settings = settings;
    if (m_settings.connMode == ConnSerial) {
        // A port that is not listed is shown as a not-present entry, so the record keeps its name.
        selectPort(m_settings.name);
        showSerialPage();
        return;
    }
    {
        // Blocked so that only showNetworkPage runs, without the change handler emitting edit
        // signals for a loaded record.
        const QSignalBlocker blocker(m_portBox);
        // The network entry; a serial port whose description mentions TCP is not it.
        for (int i = 0; i < m_portBox->count(); ++i) {
            if (!isSerialEntry(i) && m_portBox->itemText(i).contains(QLatin1String("TCP"))) {
                m_portBox->setCurrentIndex(i);
                break;
            }
        }
    }
    showNetworkPage();
}

void ConnectionSettingsWidget::commitEdits()
{
    // For the network entry, the name taken here is the entry's text.
    m_settings.name = currentPortName();
    if (isSerialEntrySelected()) {
        m_settings.connMode = ConnSerial;
        m_serialPage->commit(m_settings);
        return;
    }
    // The mode box's current data chooses which page writes its fields.
    networkPage(m_modeBox->currentData().toInt())->commit(m_settings);
}

void ConnectionSettingsWidget::on_portBox_currentIndexChanged(int index)
{
    if (index < 0)
        return;
    m_settings.name = entryPortName(m_portBox, index);
    if (isSerialEntry(index)) {
        m_settings.connMode = ConnSerial;
        showSerialPage();
    } else {
        // The mode box keeps the last network mode while a serial entry is shown, so going back to
        // the network entry restores that mode.
        m_settings.connMode = m_modeBox->currentData().toInt();
        showNetworkPage();
    }
    emit connectionConfigChanged();
    emit settingsEdited();
}

void ConnectionSettingsWidget::on_modeBox_currentIndexChanged(int index)
{
    // Mode changes are ignored while a serial entry is selected; the box is hidden then.
    if (index < 0 || isSerialEntrySelected())
        return;
    m_settings.connMode = m_modeBox->itemData(index).toInt();
    showNetworkPage();
    emit connectionConfigChanged();
    emit settingsEdited();
}

void ConnectionSettingsWidget::onSerialEdited()
{
    // Serial page edits are dropped unless the working copy is in serial mode.
    if (m_settings.connMode != ConnSerial)
        return;
    m_serialPage->commit(m_settings);
    emit settingsEdited();
}

void ConnectionSettingsWidget::onNetworkEdited(NetworkParametersEditor *page)
{
    // Only the network page that is shown may write into m_settings.
    if (isSerialEntrySelected() || page != m_stack->currentWidget())
        return;
    page->applyEdits(m_settings);
    emit settingsEdited();
}
