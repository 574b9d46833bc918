/*
 * A 10 ms timer polls for the active modal widget and hands it to the oldest queued answer, so a
 * test queues answers before running a command whose dialog blocks in its own event loop. The
 * static factories build the answers: press a message-box button, accept, reject, or click a named
 * button.
 */
#include "modaldialoganswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTimer>

ModalDialogAnswerer::ModalDialogAnswerer(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    // Polling works here because a modal dialog's own event loop still delivers this timer's
    // ticks.
    m_timer->setInterval(10);
    connect(m_timer, &QTimer::timeout, this, &ModalDialogAnswerer::poll);
    m_timer->start();
}

void ModalDialogAnswerer::push(const Answer &answer)
{
    m_answers << answer;
}

void ModalDialogAnswerer::ignore(QWidget *dialog)
{
    m_ignored << dialog;
}

void ModalDialogAnswerer::poll()
{
    QWidget *dialog = QApplication::activeModalWidget();
    // A dialog already answered is skipped while it closes, so it never takes a second answer.
    // With no answer queued, the dialog stays open.
    if (!dialog || dialog == m_lastAnswered || m_answers.isEmpty() || !dialog->isVisible() ||
        m_ignored.contains(dialog))
        return;
    m_lastAnswered = dialog;
    if (auto *box = qobject_cast<QMessageBox *>(dialog))
        m_messages << box->windowTitle() + QStringLiteral(": ") + box->text();
    const Answer answer = m_answers.takeFirst();
    answer(dialog);
}

ModalDialogAnswerer::Answer ModalDialogAnswerer::press(QMessageBox::StandardButton button)
{
    return [button](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        // A dialog of another kind is rejected when it is a QDialog, so the test goes on instead
        // of blocking.
        if (!box) {
            qWarning("ModalDialogAnswerer: expected a message box, got %s",
                     dialog->metaObject()->className());
            if (auto *other = qobject_cast<QDialog *>(dialog))
                other->reject();
            return;
        }
        if (QAbstractButton *b = box->button(button))
            b->click();
        else
            box->reject();
    };
}

ModalDialogAnswerer::Answer ModalDialogAnswerer::accept()
{
    return [](QWidget *dialog) {
        if (auto *d = qobject_cast<QDialog *>(dialog))
            d->accept();
    };
}

ModalDialogAnswerer::Answer ModalDialogAnswerer::reject()
{
    return [](QWidget *dialog) {
        if (auto *d = qobject_cast<QDialog *>(dialog))
            d->reject();
    };
}

ModalDialogAnswerer::Answer ModalDialogAnswerer::clickButton(const QString &objectName)
{
    return [objectName](QWidget *dialog) {
        if (auto *button = dialog->findChild<QAbstractButton *>(objectName))
            button->click();
        else if (auto *d = qobject_cast<QDialog *>(dialog))
            d->accept();
    };
}
