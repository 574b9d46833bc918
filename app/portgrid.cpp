/*
 * Owns the array of port panels and the count of those in use: slots 0..m_count-1 hold live panels
 * and later slots are null. createPanel makes panels, arrange places them in PortLayout cells, and
 * destroyPanel removes them, with destroyAllPanels starting from the last slot. Layout commands go
 * through applyLayoutCommand, which checks the command's action, stores portsPerRow and
 * rearranges. arrange then sets the status bar, the settings panes and the toolbar chooser to
 * match the panel count. The chooser is created the first time it is shown and only ever edits
 * panel 0.
 */
#include "app/portgrid.h"

#include "app/applogging.h"
#include "app/mainwindowui.h"
#include "app/multiportsettingdlg.h"
#include "app/portchoice.h"
#include "app/portchooser.h"
#include "connection/serialportenumerator.h"
#include "panel/serialportwidget.h"
#include "settings/sessiondocument.h"
#include "settings/settingspanel.h"

#include <QAction>
#include <QGridLayout>
#include <QInputDialog>
#include <QMainWindow>
#include <QStatusBar>
#include <QToolBar>

// m_checkedLayout is copied from the ui here, so setupUi must already have run.
PortGrid::PortGrid(QMainWindow *window, const MainWindowUi &ui)
    : QObject(window)
    , m_window(window)
    , m_ui(ui)
    , m_checkedLayout(ui.acViewHorizontal)
{
}

SerialPortWidget *PortGrid::panel(int index) const
{
    if (index < 0 || index >= m_count)
        return nullptr;
    return m_panels[index];
}

QList<SerialPortWidget *> PortGrid::panels() const
{
    QList<SerialPortWidget *> list;
    for (int i = 0; i < m_count; ++i)
        list << m_panels[i];
    return list;
}

SerialPortWidget *PortGrid::createPanel(int number)
{
    // The panel has no parent until arrange adds it to the grid layout; destroyPanel deletes it
    // explicitly.
    auto *panel = new SerialPortWidget(number);
    // The window is the connection's context, so the connection ends when either the window or the
    // panel is destroyed.
    connect(panel, &SerialPortWidget::settingsChanged, m_window,
            [this] { m_window->setWindowModified(true); });
    connect(panel, &SerialPortWidget::errorOccurred, this, &PortGrid::panelError);
    panel->setAutoReconnect(m_autoReconnect);
    // Emitted before the panel has a slot or a place in the grid, so receivers cannot look it up
    // by index yet.
    emit panelCreated(panel);
    return panel;
}

void PortGrid::startWithOnePanel()
{
    destroyAllPanels();
    m_panels[0] = createPanel(0);
    m_count = 1;
}

void PortGrid::destroyPanel(int index)
{
    SerialPortWidget *panel = m_panels[index];
    // Null slots are skipped, which lets destroyAllPanels walk all MaxPorts slots.
    if (!panel)
        return;
    panel->hide();
    m_ui.portsLayout->removeWidget(panel);
    // Receivers of panelDestroying get the panel after closeConnection and after its slot is
    // cleared; it is deleted right after the emit.
    panel->closeConnection();
    m_panels[index] = nullptr;
    emit panelDestroying(panel);
    delete panel;
}

void PortGrid::destroyAllPanels()
{
    // Walks from the last slot back, the same order in which removePanel takes panels away.
    for (int i = MaxPorts - 1; i >= 0; --i)
        destroyPanel(i);
    m_count = 0;
}

void PortGrid::arrange()
{
    QGridLayout *grid = m_ui.portsLayout;
    // Every panel is taken out first, so that no panel still occupies an old cell when the panels
    // are re-added.
    for (int i = 0; i < m_count; ++i) {
        m_panels[i]->hide();
        grid->removeWidget(m_panels[i]);
    }
    for (int i = 0; i < m_count; ++i) {
        // Example: with 5 panels at 2 per row, index 4 lands at row 2, column 0.
        const PortLayout::Cell cell = PortLayout::cell(i, m_portsPerRow);
        grid->addWidget(m_panels[i], cell.row, cell.column);
        m_panels[i]->show();
    }
    // Stretch only the rows and columns in use, so that panels share the space evenly.
    for (int row = 0; row < grid->rowCount(); ++row)
        grid->setRowStretch(row, 0);
    for (int column = 0; column < grid->columnCount(); ++column)
        grid->setColumnStretch(column, 0);
    // Example: 5 panels at 2 per row stretch rows 0 to 2 and columns 0 and 1.
    for (int row = 0; row < PortLayout::rowsInUse(m_count, m_portsPerRow); ++row)
        grid->setRowStretch(row, 1);
    for (int column = 0; column < PortLayout::columnsInUse(m_count, m_portsPerRow); ++column)
        grid->setColumnStretch(column, 1);

    // A lone panel uses the window's status bar; with several panels, the window's bar is hidden
    // and panel 0 shows its own.
    if (m_count == 1) {
        m_window->statusBar()->show();
        m_panels[0]->setStatusBarVisible(false);
    } else {
        m_window->statusBar()->hide();
        m_panels[0]->setStatusBarVisible(true);
    }

    // With Quick Settings off, the first splitter part gets 0 against 100 and collapses.
    const QList<int> sizes = m_ui.acViewQuickSettings->isChecked()
                                 ? QList<int>{m_splitterLeft, m_splitterRight}
                                 : QList<int>{0, 100};
    for (int i = 0; i < m_count; ++i)
        m_panels[i]->setSplitterSizes(sizes);
    // One panel without its settings pane chooses its port from the toolbar, however it came to
    // be alone (Remove Port, a document, New).
    showPortChooser(m_count == 1 && !m_ui.acViewQuickSettings->isChecked());
}

void PortGrid::checkLayoutAction(QAction *checked)
{
    // Remembered so that a cancelled Custom dialog can restore it.
    m_checkedLayout = checked;
    for (QAction *action :
         {m_ui.acViewHorizontal, m_ui.acViewVertical, m_ui.acViewGrid, m_ui.acViewCustom})
        action->setChecked(action == checked);
}

void PortGrid::applyLayoutCommand(QAction *checked, int portsPerRow)
{
    checkLayoutAction(checked);
    m_portsPerRow = portsPerRow;
    arrange();
    // Every layout command marks the document modified, even when it reapplies the current one.
    m_window->setWindowModified(true);
}

QAction *PortGrid::layoutAction(PortLayout::Kind kind) const
{
    switch (kind) {
    case PortLayout::Kind::Horizontal:
        return m_ui.acViewHorizontal;
    case PortLayout::Kind::Vertical:
        return m_ui.acViewVertical;
    case PortLayout::Kind::Grid:
        return m_ui.acViewGrid;
    case PortLayout::Kind::Custom:
        break;
    }
    // Custom, and any value outside the enum, falls through to acViewCustom.
    return m_ui.acViewCustom;
}

void PortGrid::applyLayout(PortLayout::Kind kind)
{
    applyLayoutCommand(layoutAction(kind), PortLayout::portsPerRow(kind, m_count, 0));
}

void PortGrid::chooseCustomLayout()
{
    bool ok = false;
    const int value = QInputDialog::getInt(
        m_window, tr("Set Port Number Per Column"), tr("Port Number Per Column:"), m_portsPerRow,
        1, PortLayout::maxPorts, 1, &ok);
    if (!ok) {
        // Cancelled: the grid and the checked layout stay as they were.
        checkLayoutAction(m_checkedLayout);
        return;
    }
    // Example: 6 panels and an answer of 4 give rows of 4 and 2.
    applyLayoutCommand(m_ui.acViewCustom,
                       PortLayout::portsPerRow(PortLayout::Kind::Custom, m_count, value));
}

void PortGrid::addPanel()
{
    // At MaxPorts panels, Add Port does nothing.
    if (m_count >= MaxPorts)
        return;
    // A new panel starts from the records' defaults, not from another panel: a copy of panel 0
    // would name the port panel 0 already holds and the log file panel 0 writes.
    MultiPortSettingDlg dialog(m_window, 1);
    ConnectionSettings connection;
    connection.name = firstFreeSerialPort();
    dialog.page(0)->load(connection, FormatSetting());
    // When cancelled, no panel is made and the grid is unchanged.
    if (dialog.exec() != QDialog::Accepted)
        return;

    // The new panel takes slot m_count, the first empty one.
    SerialPortWidget *panel = createPanel(m_count);
    m_panels[m_count] = panel;
    panel->setConnectionSettings(dialog.page(0)->connectionSettings());
    panel->setFormatSetting(dialog.page(0)->formatSetting());
    // Going from one panel to two turns Quick Settings off, so the panels show without their
    // settings panes.
    if (m_count == 1)
        m_ui.acViewQuickSettings->setChecked(false);
    ++m_count;
    // The count is incremented before applyLayout because Horizontal sizes its single row from
    // m_count; adding a panel always resets the grid to one row.
    applyLayout(PortLayout::Kind::Horizontal);
    qCDebug(lcApp) << "on_actionAd_triggered: Port Number =" << m_count;
}

QString PortGrid::firstFreeSerialPort() const
{
    QStringList held;
    for (int i = 0; i < m_count; ++i) {
        // The port the panel's box shows is the one it opens, even before its record names one.
        const ConnectionSettings settings = m_panels[i]->connectionSettings();
        if (settings.connMode == ConnSerial)
            held << settings.name << m_panels[i]->currentRealPortName();
    }
    // Every port taken: the page selects its first entry.
    return PortChoice::firstFree(SerialPortEnumerator::availablePortNames(), held);
}

void PortGrid::removePanel()
{
    if (m_count < 2) {
        // With a single panel nothing is removed; panel 0 reports the count instead.
        m_panels[0]->showStatusMessage(tr("Port Number = %1").arg(m_count), 2000);
    } else {
        // The count drops before destroyPanel, so the index is the last live slot and the
        // Horizontal layout afterwards uses the new count.
        --m_count;
        destroyPanel(m_count);
        applyLayout(PortLayout::Kind::Horizontal);
    }
    qCDebug(lcApp) << "on_acEditRemove_triggered: Port Number =" << m_count;
}

void PortGrid::setAutoReconnect(bool on)
{
    m_autoReconnect = on;
    // Only live panels are updated here; panels made later get m_autoReconnect in createPanel.
    for (int i = 0; i < m_count; ++i)
        m_panels[i]->setAutoReconnect(on);
}

void PortGrid::setSplitterSizes(int left, int right)
{
    // These are only stored; the panes take the sizes at the next arrange.
    m_splitterLeft = left;
    m_splitterRight = right;
}

SessionDocument PortGrid::document() const
{
    SessionDocument document;
    // Stores the panels per row, not the command; applyDocument maps it back through
    // kindForColumns.
    document.columnCount = m_portsPerRow;
    document.quickView = m_ui.acViewQuickSettings->isChecked();
    for (int i = 0; i < m_count; ++i) {
        SessionPanel panel;
        panel.connection = m_panels[i]->connectionSettings();
        panel.format = m_panels[i]->formatSetting();
        panel.sendList = m_panels[i]->sendList();
        document.panels << panel;
    }
    return document;
}

void PortGrid::applyDocument(const SessionDocument &document)
{
    destroyAllPanels();
    // An empty document still yields one panel, and more than MaxPorts entries are cut to
    // MaxPorts.
    const int count = qBound(1, int(document.panels.size()), MaxPorts);
    m_portsPerRow = qBound(1, document.columnCount, PortLayout::maxPorts);
    // The document keeps the column count, not the command; check the one that gives it.
    checkLayoutAction(layoutAction(PortLayout::kindForColumns(m_portsPerRow, count)));
    for (int i = 0; i < count; ++i)
        m_panels[i] = createPanel(i);
    m_count = count;
    m_ui.acViewQuickSettings->setChecked(document.quickView);
    // With an empty document, panel 0 keeps its defaults because the loop stops at the document's
    // size.
    for (int i = 0; i < count && i < document.panels.size(); ++i) {
        const SessionPanel &panel = document.panels.at(i);
        m_panels[i]->setConnectionSettings(panel.connection);
        m_panels[i]->setFormatSetting(panel.format);
        m_panels[i]->setSendList(panel.sendList);
    }
    // Nothing here calls arrange, so the panels are not yet placed in the grid.
    showPortChooser(m_count < 2 && !document.quickView);
}

void PortGrid::showPortChooser(bool visible)
{
    if (!visible) {
        if (m_portChooserAction)
            m_portChooserAction->setVisible(false);
        return;
    }
    // Created once, on first show; after that it is only hidden and shown through its toolbar
    // action.
    if (!m_portChooser) {
        m_portChooser = new PortChooser(m_ui.mainToolBar);
        m_portChooserAction = m_ui.mainToolBar->insertWidget(m_ui.acMonStart, m_portChooser);
        // refill blocks the chooser's signals, so only the user's picks reach changePort.
        connect(m_portChooser, &QComboBox::currentIndexChanged, this, &PortGrid::changePort);
    }
    refillPortChooser();
    m_portChooserAction->setVisible(true);
}

void PortGrid::refillPortChooser()
{
    if (!m_portChooser)
        return;
    // The port the panel shows as selected, which is the one it opens.
    SerialPortWidget *panel = m_panels[0];
    // The panel's resolved port wins, and the record's name is the fallback when nothing is
    // resolved.
    QString current = panel->currentRealPortName();
    if (current.isEmpty())
        current = panel->connectionSettings().name;
    m_portChooser->refill(current);
}

void PortGrid::refreshPortChooser()
{
    // The cheap checks come first; portCountChanged, which lists the ports, runs last.
    if (!m_ui.acViewQuickSettings->isChecked() && m_portChooser &&
        m_portChooserAction->isVisible() && m_portChooser->portCountChanged()) {
        qCDebug(lcApp) << "Start to refresh port list...";
        refillPortChooser();
    }
}

void PortGrid::changePort()
{
    qCDebug(lcApp) << "Start to change port...";
    const QString portName = m_portChooser->selectedPortName();
    SerialPortWidget *panel = m_panels[0];
    ConnectionSettings settings = panel->connectionSettings();
    settings.name = portName;
    // Reopening applies only in serial mode; other modes just store the new name in the record.
    if (panel->connectionSettings().connMode == ConnSerial && panel->isOpen()) {
        panel->closeConnection();
        panel->setConnectionSettings(settings);
        panel->openConnection(QString());
    } else {
        panel->setConnectionSettings(settings);
    }
    m_window->setWindowModified(true);
}
