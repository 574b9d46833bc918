/*
 * Ties the cloud console service to the main window: it owns the CloudConsoleService, gives it a
 * provider listing the console ports of the current panels, and keeps the three console actions,
 * the service and three stored settings in step. Sign-in goes through MainWindowAccount, whose
 * first sign-in of a run makes restoreAfterSignIn reapply the stored settings. When the service
 * stops itself, the action is unchecked, the stored flag cleared and the reason shown in the cloud
 * status label for StoppedMessageMs.
 */
#include "app/mainwindowconsole.h"

#include "app/mainwindowaccount.h"
#include "app/mainwindowui.h"
#include "cloud/accountsession.h"
#include "cloud/cloudconsoleservice.h"
#include "cloud/deviceidentity.h"
#include "cloud/networkservices.h"
#include "panel/panelconsole.h"
#include "panel/serialportwidget.h"
#include "settings/appsettings.h"

#include <QAction>
#include <QLabel>
#include <QSettings>

namespace {
const QLatin1String lastConsoleKey("LastCloudConsole");
const QLatin1String allowSendKey("CloudConsoleAllowRemoteSend");
const QLatin1String allowPortControlKey("CloudConsoleAllowPortControl");

void store(QLatin1String key, bool value)
{
    // Opens a settings store for each write.
    openAppSettingsStore().setValue(key, value);
}
} // namespace

MainWindowConsole::MainWindowConsole(QWidget *window, const MainWindowUi &ui,
                                     MainWindowAccount *account, const PanelList &panels)
    : QObject(window)
    , m_ui(ui)
    , m_account(account)
    , m_service(new CloudConsoleService(window))
{
    m_service->setCid(DeviceIdentity::readCid());
    // The provider keeps a copy of the panels function and calls it on each request, so it lists
    // the panels present then, not those at construction.
    m_service->setPanelProvider([panels] {
        QList<ConsolePort *> ports;
        for (SerialPortWidget *panel : panels())
            ports << panel->console();
        return ports;
    });
    connect(m_service, &CloudConsoleService::stoppedItself, this,
            &MainWindowConsole::onStoppedItself);
    connect(account, &MainWindowAccount::consoleRestoreWanted, this,
            &MainWindowConsole::restoreAfterSignIn);

    connect(ui.acCloudConsole, &QAction::triggered, this,
            &MainWindowConsole::on_acCloudConsole_triggered);
    connect(ui.acCloudConsoleAllowSend, &QAction::triggered, this,
            &MainWindowConsole::on_acCloudConsoleAllowSend_triggered);
    connect(ui.acCloudConsoleAllowPortControl, &QAction::triggered, this,
            &MainWindowConsole::on_acCloudConsoleAllowPortControl_triggered);

    m_statusClear.setSingleShot(true);
    m_statusClear.setInterval(StoppedMessageMs);
    connect(&m_statusClear, &QTimer::timeout, this, [this] {
        // A newer status text stays.
        QLabel *label = m_account->cloudStatusLabel();
        // Clears only the text that onStoppedItself set, and its tooltip with it.
        if (label->text() == m_shownReason) {
            m_account->setCloudStatus(QString());
            label->setToolTip(QString());
        }
    });

    // Only the panels present now are attached here; later ones need attachPanel.
    for (SerialPortWidget *panel : panels())
        attachPanel(panel);
}

void MainWindowConsole::attachPanel(SerialPortWidget *panel)
{
    m_service->attachPanel(panel->console());
}

void MainWindowConsole::detachPanel(SerialPortWidget *panel)
{
    m_service->detachPanel(panel->console());
}

void MainWindowConsole::start()
{
    // Reached only after a sign-in check: binds the device, enables the service and fetches the
    // quota.
    m_account->bindDevice();
    m_service->setEnabled(true);
    NetworkServices::instance()->fetchCloudQuota(AccountSession::instance()->accessToken());
}

void MainWindowConsole::on_acCloudConsole_triggered(bool checked)
{
    if (checked) {
        // Checking while signed out offers sign-in; if that fails, the action is unchecked, false
        // is stored and the store at the end is skipped.
        if (!AccountSession::instance()->isSignedIn() && !m_account->signInInteractively()) {
            m_ui.acCloudConsole->setChecked(false);
            store(lastConsoleKey, false);
            return;
        }
        start();
    } else {
        m_service->setEnabled(false);
    }
    // Stored so restoreAfterSignIn can reopen the console on a later run.
    store(lastConsoleKey, checked);
}

void MainWindowConsole::on_acCloudConsoleAllowSend_triggered(bool checked)
{
    m_service->setAllowRemoteSend(checked);
    store(allowSendKey, checked);
}

void MainWindowConsole::on_acCloudConsoleAllowPortControl_triggered(bool checked)
{
    m_service->setAllowPortControl(checked);
    store(allowPortControlKey, checked);
}

void MainWindowConsole::restoreAfterSignIn()
{
    // Both allow flags are restored even when the console was off, with false for missing keys;
    // the console starts only if it was on last time.
    if (!AccountSession::instance()->isSignedIn())
        return;
    const QSettings settings = openAppSettingsStore();
    const bool allowSend = settings.value(allowSendKey, false).toBool();
    const bool allowPortControl = settings.value(allowPortControlKey, false).toBool();
    m_ui.acCloudConsoleAllowSend->setChecked(allowSend);
    m_ui.acCloudConsoleAllowPortControl->setChecked(allowPortControl);
    m_service->setAllowRemoteSend(allowSend);
    m_service->setAllowPortControl(allowPortControl);
    if (settings.value(lastConsoleKey, false).toBool()) {
        m_ui.acCloudConsole->setChecked(true);
        start();
    }
}

void MainWindowConsole::onStoppedItself(const QString &reason)
{
    m_ui.acCloudConsole->setChecked(false);
    store(lastConsoleKey, false);
    // Kept so that the timer clears this text only.
    m_shownReason = reason;
    m_account->setCloudStatus(reason);
    // The label is narrower than the whole sentence in a small window.
    m_account->cloudStatusLabel()->setToolTip(reason);
    m_statusClear.start();
}
