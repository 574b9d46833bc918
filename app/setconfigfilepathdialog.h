#pragma once

#include <QDialog>

class QLineEdit;

// First-run dialog: asks where configuration data may be kept.
class SetConfigFilePathDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SetConfigFilePathDialog(QWidget *parent = nullptr);

    QString path() const;

private slots:
    void on_config_file_path_tb_clicked();
    void on_buttonBox_accepted();

private:
    QLineEdit *m_pathEdit = nullptr;
};
