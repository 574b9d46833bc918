/*
 * Builds the first-run folder dialog in code and prefills the folder field from the stored
 * CONFIG_FILE_PATH setting. When that setting is empty, it uses the application data location
 * followed by /Config. The browse button and the OK button reach their slots through
 * connectSlotsByName, so each object name set here must match the middle part of an
 * on_<name>_<signal> slot. Accepting creates the folder if it is missing and stores the typed
 * path; the caller can read path() afterwards.
 */
#include "app/setconfigfilepathdialog.h"

#include "settings/appsettings.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

SetConfigFilePathDialog::SetConfigFilePathDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Veltrix"));

    auto *label = new QLabel(tr("This is the first time that you have run this version of Veltrix. "
                                "Veltrix needs to set a folder where configuration data can be stored."),
                             this);
    label->setObjectName(QStringLiteral("label"));
    label->setWordWrap(true);
    auto *label2 = new QLabel(tr("Please specify a folder below."), this);
    label2->setObjectName(QStringLiteral("label_2"));
    auto *label3 = new QLabel(
        tr("Pressing Cancel will end the application without setting the configuration folder."), this);
    label3->setObjectName(QStringLiteral("label_3"));
    label3->setWordWrap(true);

    m_pathEdit = new QLineEdit(this);
    m_pathEdit->setObjectName(QStringLiteral("config_file_path_le"));
    auto *browse = new QToolButton(this);
    // This name ties the button to on_config_file_path_tb_clicked; renaming either one silently
    // breaks browsing.
    browse->setObjectName(QStringLiteral("config_file_path_tb"));
    browse->setText(QStringLiteral("..."));
    auto *row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->addWidget(m_pathEdit);
    row->addWidget(browse);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // This name ties the box to on_buttonBox_accepted, which writes the setting.
    buttons->setObjectName(QStringLiteral("buttonBox"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(label2);
    layout->addWidget(label3);
    layout->addLayout(row);
    layout->addWidget(buttons);

    // Connected by name, as the form-driven slots are named; the buttons close the dialog.
    QMetaObject::connectSlotsByName(this);
    // Connected after connectSlotsByName, so on a click on_buttonBox_accepted runs first and the
    // path is stored before the dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    QSettings settings(appSettingsOrganization(), appSettingsApplication());
    QString path = settings.value(QStringLiteral("CONFIG_FILE_PATH")).toString();
    // An unset or empty key falls back to the default folder; the default is only shown and is not
    // stored until OK.
    if (path.isEmpty())
        path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
               + QStringLiteral("/Config");
    m_pathEdit->setText(path);
    // The width is fixed and the height comes from the layout, so the word-wrapped labels get the
    // lines they need at that width.
    resize(520, sizeHint().height());
}

QString SetConfigFilePathDialog::path() const
{
    return m_pathEdit->text();
}

void SetConfigFilePathDialog::on_config_file_path_tb_clicked()
{
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::Directory);
    // Cancelling the picker, or picking nothing, keeps whatever is already typed; only the first
    // selected entry is used.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        m_pathEdit->setText(dialog.selectedFiles().constFirst());
}

void SetConfigFilePathDialog::on_buttonBox_accepted()
{
    const QString path = m_pathEdit->text();
    QDir dir(path);
    // mkpath also creates any missing parent folders before the path is stored.
    if (!dir.exists())
        QDir().mkpath(path);
    QSettings settings(appSettingsOrganization(), appSettingsApplication());
    settings.setValue(QStringLiteral("CONFIG_FILE_PATH"), path);
}
