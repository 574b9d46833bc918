#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class CloudConsoleService;
class MainWindowAccount;
class MainWindowUi;
class QWidget;
class SerialPortWidget;

// The main window's cloud console: the "Cloud Console", "Allow Remote Send" and "Allow Remote
// Port Control" actions with their stored settings, restoring them after the first sign-in of
// the run, the service itself with the window's panels attached, and its self-stop message in
// the cloud status label.
class MainWindowConsole : public QObject
{
    Q_OBJECT
public:
    static constexpr int StoppedMessageMs = 15000;
    using PanelList = std::function<QList<SerialPortWidget *>()>;

    // panels returns the window's current panels, in slot order.
    MainWindowConsole(QWidget *window, const MainWindowUi &ui, MainWindowAccount *account,
                      const PanelList &panels);

    CloudConsoleService *service() const { return m_service; }
    void attachPanel(SerialPortWidget *panel);
    void detachPanel(SerialPortWidget *panel);
    // Tests: how long the self-stop message stays.
    void setStoppedMessageMsForTests(int ms) { m_statusClear.setInterval(ms); }

public slots:
    void on_acCloudConsole_triggered(bool checked);
    void on_acCloudConsoleAllowSend_triggered(bool checked);
    void on_acCloudConsoleAllowPortControl_triggered(bool checked);
    void restoreAfterSignIn();
    void onStoppedItself(const QString &reason);

private:
    void start();

    const MainWindowUi &m_ui;
    MainWindowAccount *m_account = nullptr;
    CloudConsoleService *m_service = nullptr;
    QTimer m_statusClear;
    QString m_shownReason;
};
