#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

// Answers the next modal message box the code under test opens (QMessageBox::warning and
// friends block in their own event loop), remembering its title and text. Arm it before the
// action that opens the box; it polls until a box shows up and then presses `button`
// (the box's escape button when NoButton).
class MessageBoxCatcher : public QObject
{
    Q_OBJECT
public:
    explicit MessageBoxCatcher(QMessageBox::StandardButton button = QMessageBox::NoButton,
                               QObject *parent = nullptr);

    bool caught() const { return m_caught; }
    QString title() const { return m_title; }
    QString text() const { return m_text; }

private:
    void poll();

    QMessageBox::StandardButton m_button;
    QTimer m_timer;
    bool m_caught = false;
    QString m_title;
    QString m_text;
};
