/*
 * Builds a modal dialog whose three controls start from the stored sync preferences and writes
 * them back through SettingsSync only when Ok is chosen. The interval spin box follows the auto
 * sync check box: it is enabled only while that box is checked, and it is bounded to the same
 * minute range that clampedIntervalMinutes applies.
 */
#include "cloud/syncsettingsdialog.h"

#include "cloud/settingssync.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QVBoxLayout>

SyncSettingsDialog::SyncSettingsDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SyncSettingsDialog"));
    setWindowTitle(tr("Sync Settings"));
    setModal(true);

    // Preferences are read once here, so changes made elsewhere while the dialog is open are not
    // shown.
    const SettingsSync::Preferences preferences = SettingsSync::readPreferences();

    m_sendHistory = new QCheckBox(tr("Sync send history"), this);
    m_sendHistory->setObjectName(QStringLiteral("syncSendHistoryBox"));
    m_sendHistory->setChecked(preferences.syncSendHistory);

    m_autoSync = new QCheckBox(tr("Sync automatically"), this);
    m_autoSync->setObjectName(QStringLiteral("autoSyncBox"));
    m_autoSync->setChecked(preferences.autoSync);

    m_interval = new QSpinBox(this);
    m_interval->setObjectName(QStringLiteral("autoSyncIntervalBox"));
    m_interval->setRange(SettingsSync::MinIntervalMinutes, SettingsSync::MaxIntervalMinutes);
    m_interval->setSuffix(tr(" min"));
    // A value stored by hand outside the range shows as the interval the timer really uses.
    m_interval->setValue(SettingsSync::clampedIntervalMinutes(preferences.intervalMinutes));
    // The interval means something only while the timer runs.
    m_interval->setEnabled(preferences.autoSync);
    connect(m_autoSync, &QCheckBox::toggled, m_interval, &QWidget::setEnabled);

    auto *form = new QFormLayout;
    form->addRow(m_sendHistory);
    form->addRow(m_autoSync);
    form->addRow(tr("Auto sync interval"), m_interval);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    // accepted goes to this class's override so the choices are stored before the dialog closes;
    // rejected goes straight to QDialog::reject and stores nothing.
    connect(buttons, &QDialogButtonBox::accepted, this, &SyncSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void SyncSettingsDialog::accept()
{
    SettingsSync::Preferences preferences;
    preferences.syncSendHistory = m_sendHistory->isChecked();
    preferences.autoSync = m_autoSync->isChecked();
    // The spin box range keeps the stored interval within bounds, and it is stored even when
    // automatic sync is off.
    preferences.intervalMinutes = m_interval->value();
    SettingsSync::writePreferences(preferences);
    // The base accept runs only after writing, so anything reacting to the dialog's acceptance
    // reads the new values.
    QDialog::accept();
}
