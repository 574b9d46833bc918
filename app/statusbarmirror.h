#pragma once

#include <QObject>

class QLabel;
class QStatusBar;
class QTimer;
class SerialPortWidget;

// The main window's status bar while one panel is shown: copies of panel 0's state, Rx, Tx and
// log texts, and its latest error in red for five seconds.
class StatusBarMirror : public QObject
{
    Q_OBJECT
public:
    static constexpr int ErrorShownMs = 5000;

    // Adds the labels to statusBar; they and the error timer belong to statusBar's window.
    explicit StatusBarMirror(QStatusBar *statusBar);

    void mirror(const SerialPortWidget &panel);

    // Shows the first line of message in red and (re)starts the five seconds after which it
    // goes; a message of several lines is shown whole in the tool tip.
    void showError(const QString &message);
    void clearError();

signals:
    // The log label's link was activated.
    void logLinkActivated();

private:
    QLabel *m_errorLabel = nullptr;
    QLabel *m_statusLabel = nullptr;
    QLabel *m_rxLabel = nullptr;
    QLabel *m_txLabel = nullptr;
    QLabel *m_logLabel = nullptr;
    QTimer *m_errorTimer = nullptr;
};
