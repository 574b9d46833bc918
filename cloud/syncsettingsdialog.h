#pragma once

#include <QDialog>

class QCheckBox;
class QSpinBox;

// "Sync Settings": what settings sync sends and how often it runs by itself. Ok stores the
// choices; Cancel changes nothing. The caller applies the automatic sync settings after Ok.
class SyncSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SyncSettingsDialog(QWidget *parent = nullptr);

public slots:
    void accept() override;

private:
    QCheckBox *m_sendHistory = nullptr;
    QCheckBox *m_autoSync = nullptr;
    QSpinBox *m_interval = nullptr;
};
