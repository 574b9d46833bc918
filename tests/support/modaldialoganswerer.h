#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QTimer;
class QWidget;

// Answers the modal dialogs that a command opens, in order, so that widget tests can drive
// commands that ask the user something. Each queued answer is called with the dialog once it is
// the active modal widget; the texts of the message boxes met are kept for checks.
class ModalDialogAnswerer : public QObject
{
    Q_OBJECT
public:
    using Answer = std::function<void(QWidget *dialog)>;

    explicit ModalDialogAnswerer(QObject *parent = nullptr);

    void push(const Answer &answer);
    // A dialog the test drives itself (opened with open()): never answered, even while it is
    // the active modal widget between the boxes it raises.
    void ignore(QWidget *dialog);
    int pending() const { return int(m_answers.size()); }
    // "<title>: <text>" of every message box answered so far.
    QStringList messages() const { return m_messages; }

    static Answer press(QMessageBox::StandardButton button);
    static Answer accept();
    static Answer reject();
    // Clicks the dialog's button of that object name, as a user would ("pbOK" of the
    // multi-port settings dialog); a dialog without it is accepted.
    static Answer clickButton(const QString &objectName);

private:
    void poll();

    QTimer *m_timer = nullptr;
    QList<Answer> m_answers;
    QPointer<QWidget> m_lastAnswered;
    QList<QPointer<QWidget>> m_ignored;
    QStringList m_messages;
};
