#pragma once

#include "app/portlayout.h"

#include <QList>
#include <QObject>
#include <QString>

#include <array>

class MainWindowUi;
class PortChooser;
class QAction;
class QMainWindow;
class SerialPortWidget;
struct SessionDocument;

// The main window's grid of 1 to 16 port panels: making and destroying panels, Add Port and
// Remove Port, the four layout commands, where each panel sits, and the toolbar port chooser
// that stands in for panel 0's settings pane while it is alone and the pane is collapsed.
// Every change the user makes to the grid marks the window's document modified.
class PortGrid : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxPorts = PortLayout::maxPorts;

    PortGrid(QMainWindow *window, const MainWindowUi &ui);

    int count() const { return m_count; }
    int portsPerRow() const { return m_portsPerRow; }
    // Panel index, or nullptr outside 0..count()-1.
    SerialPortWidget *panel(int index) const;
    // The panels in slot order.
    QList<SerialPortWidget *> panels() const;

    // A new panel wired to the window, not yet placed in a slot.
    SerialPortWidget *createPanel(int number);
    // Replaces every panel by a fresh panel 0 (not yet arranged).
    void startWithOnePanel();
    void destroyAllPanels();
    // Places the panels by portsPerRow(), shows the status bar of the window or of panel 0,
    // sizes the settings panes and shows the port chooser when it stands in for one.
    void arrange();

    // The layout command in force is checked, the others not.
    void checkLayoutAction(QAction *checked);
    // Horizontal, Vertical or Grid; Custom asks first (chooseCustomLayout).
    void applyLayout(PortLayout::Kind kind);
    // Asks for the panels per row; cancelled, everything stays as it was.
    void chooseCustomLayout();
    // Asks for the new panel's settings, starting from the first serial port no panel holds.
    void addPanel();
    // Removes the last panel; the only one stays and says so.
    void removePanel();
    // The first listed serial port that no panel is set to; empty when every one is taken.
    QString firstFreeSerialPort() const;

    // The auto-reconnect switch given to every panel, now and when one is added.
    void setAutoReconnect(bool on);
    // The settings pane proportions used while Quick Settings is on.
    void setSplitterSizes(int left, int right);

    // The grid as a session document, and the reverse: replaces every panel.
    SessionDocument document() const;
    void applyDocument(const SessionDocument &document);

    void showPortChooser(bool visible);
    // Lists the ports again when their number changed while the chooser is shown.
    void refreshPortChooser();

signals:
    void panelCreated(SerialPortWidget *panel);
    void panelDestroying(SerialPortWidget *panel);
    // A panel's error, for the window to show.
    void panelError(const QString &message);

public slots:
    // Panel 0 takes the chooser's port, reopening at once when it was open.
    void changePort();

private:
    QAction *layoutAction(PortLayout::Kind kind) const;
    void applyLayoutCommand(QAction *checked, int portsPerRow);
    void destroyPanel(int index);
    void refillPortChooser();

    QMainWindow *m_window = nullptr;
    const MainWindowUi &m_ui;
    std::array<SerialPortWidget *, MaxPorts> m_panels{};
    int m_count = 0;
    int m_portsPerRow = 1;
    QAction *m_checkedLayout = nullptr; // the layout command in force
    int m_splitterLeft = 10000;
    int m_splitterRight = 50000;
    bool m_autoReconnect = false;
    PortChooser *m_portChooser = nullptr;
    QAction *m_portChooserAction = nullptr;
};
