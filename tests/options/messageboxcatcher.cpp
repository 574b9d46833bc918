/*
 * Polls every 10 ms for the application's active modal widget; once that is a QMessageBox, stops
 * polling, records its title and text, and presses a button so the box's own event loop returns.
 */
#include "messageboxcatcher.h"

#include <QAbstractButton>
#include <QApplication>

MessageBoxCatcher::MessageBoxCatcher(QMessageBox::StandardButton button, QObject *parent)
    : QObject(parent)
    , m_button(button)
{
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &MessageBoxCatcher::poll);
    m_timer.start();
}

void MessageBoxCatcher::poll()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box)
        return;
    m_timer.stop();
    m_caught = true;
    m_title = box->windowTitle();
    m_text = box->text();
    // A requested button the box lacks gives null and ends in reject(); NoButton uses the escape
    // button, and also reject() when there is none.
    QAbstractButton *button = m_button != QMessageBox::NoButton ? box->button(m_button)
                                                                : box->escapeButton();
    if (button)
        button->click();
    else
        box->reject();
}
