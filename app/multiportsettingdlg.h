#pragma once

#include <QDialog>

#include <array>

class QPushButton;
class QTabWidget;
class QVBoxLayout;
class SettingsPanel;

// Edits the connection and format settings of one or several port panels at once: one
// SettingsPanel page per panel, page i for panel i. The caller loads every page before exec()
// and, only when exec() returns Accepted, reads the records back from the pages.
class MultiPortSettingDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int MaxPages = 16;

    // pageCount is clamped to 1..MaxPages. One page is shown without tabs; more pages get the
    // tabs "Connection 1".."Connection N".
    explicit MultiPortSettingDlg(QWidget *parent = nullptr, int pageCount = 1);

    int pageCount() const { return m_pageCount; }
    // The page of panel i; nullptr outside 0..pageCount()-1.
    SettingsPanel *page(int i) const;

public slots:
    // Validates every page and commits them all only when every one is valid. The first page
    // that fails is brought to front with a warning; nothing is committed then.
    bool on_pbApply_clicked();
    void on_pbOK_clicked();
    void on_pbCancel_clicked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_fitted = false;
    int m_pageCount = 1;
    std::array<SettingsPanel *, MaxPages> m_pages{};
    QTabWidget *m_tabWidget = nullptr;
};
