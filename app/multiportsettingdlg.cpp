/*
 * Builds the settings dialog with one SettingsPanel page per port panel, placed straight into the
 * layout when there is one page or as tabs when there are several, plus OK, Cancel and Apply
 * buttons. Apply validates every page before committing any, so either all pages commit or none
 * does. OK reuses Apply and closes only when Apply succeeded. Pages are made once, in the
 * constructor, and are children of the dialog, so page() pointers stay valid for the dialog's
 * lifetime.
 */
#include "app/multiportsettingdlg.h"

#include "settings/settingspanel.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

MultiPortSettingDlg::MultiPortSettingDlg(QWidget *parent, int pageCount)
    : QDialog(parent)
    , m_pageCount(qBound(1, pageCount, MaxPages))
{
    setObjectName(QStringLiteral("MultiPortSettingDlg"));
    setWindowTitle(tr("Option"));
    resize(362, 214);

    m_tabWidget = new QTabWidget(this);
    m_tabWidget->setObjectName(QStringLiteral("tabWidget"));

    auto *ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("pbOK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("pbCancel"));
    auto *apply = new QPushButton(tr("Apply"), this);
    apply->setObjectName(QStringLiteral("pbApply"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(apply);

    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->addWidget(m_tabWidget);
    layout->addLayout(buttons);

    // A lone page goes above the buttons at index 0, while the hidden tab widget stays in the
    // layout and takes no space.
    if (m_pageCount == 1) {
        m_tabWidget->hide();
        m_pages[0] = new SettingsPanel(this);
        layout->insertWidget(0, m_pages[0]);
    } else {
        for (int i = 0; i < m_pageCount; ++i) {
            m_pages[i] = new SettingsPanel(m_tabWidget);
            m_tabWidget->addTab(m_pages[i], tr("Connection %1").arg(i + 1));
        }
    }

    connect(ok, &QPushButton::clicked, this, &MultiPortSettingDlg::on_pbOK_clicked);
    connect(cancel, &QPushButton::clicked, this, &MultiPortSettingDlg::on_pbCancel_clicked);
    connect(apply, &QPushButton::clicked, this, &MultiPortSettingDlg::on_pbApply_clicked);
}

void MultiPortSettingDlg::showEvent(QShowEvent *event)
{
    // Hidden children do not count towards the size hint before the first show, so the pages
    // are fitted now: the default size is a floor, not a limit.
    if (!m_fitted) {
        // Set before fitting, so that later shows keep whatever size the user gave the dialog.
        m_fitted = true;
        if (layout())
            layout()->activate();
        const QSize hint = sizeHint();
        // Example: a hint of 400x300 against the 362x214 default gives 400x300, while a hint of
        // 300x180 keeps 362x214.
        resize(qMax(width(), hint.width()), qMax(height(), hint.height()));
    }
    QDialog::showEvent(event);
}

SettingsPanel *MultiPortSettingDlg::page(int i) const
{
    if (i < 0 || i >= m_pageCount)
        return nullptr;
    return m_pages[i];
}

bool MultiPortSettingDlg::on_pbApply_clicked()
{
    for (int i = 0; i < m_pageCount; ++i) {
        QString error;
        // Validation stops at the first invalid page, so later pages are not checked and the
        // warning names a single problem.
        if (!m_pages[i]->validate(&error)) {
            if (m_pageCount > 1)
                m_tabWidget->setCurrentIndex(i);
            QMessageBox::warning(this, tr("Warning"), error, QMessageBox::Ok);
            return false;
        }
    }
    // Reached only when every page has validated.
    for (int i = 0; i < m_pageCount; ++i)
        m_pages[i]->commit();
    return true;
}

void MultiPortSettingDlg::on_pbOK_clicked()
{
    if (on_pbApply_clicked())
        accept();
}

void MultiPortSettingDlg::on_pbCancel_clicked()
{
    reject();
}
