#pragma once

#include <QDialog>
#include <QJsonObject>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

// The modal sign-in and registration dialog. It sends its requests through NetworkServices and
// reports the replies to its own requests (and transport failures of the account domain) while
// it is open; a reply carrying an access token signs the session in and accepts the dialog.
class AccountDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AccountDialog(QWidget *parent = nullptr);

public slots:
    void sendCode();
    void signIn();
    void registerAccount();
    void handleAccountResponse(const QJsonObject &response);
    void handleNetworkError(const QString &domain, const QString &message, const QString &detail);
    // Asks for the service address ("HostAddress"); an empty answer restores the default.
    void changeServiceAddress();

private:
    QWidget *createSignInTab();
    QWidget *createRegisterTab();
    QWidget *createServiceRow();
    void updateServiceRow();
    void warn(const QString &text);

    QTabWidget *m_tabs = nullptr;
    QLineEdit *m_signInEmail = nullptr;
    QLineEdit *m_signInPassword = nullptr;
    QCheckBox *m_keepSignedIn = nullptr;
    QLineEdit *m_registerEmail = nullptr;
    QLineEdit *m_registerUsername = nullptr;
    QLineEdit *m_registerPassword = nullptr;
    QLineEdit *m_registerConfirm = nullptr;
    QLineEdit *m_registerCode = nullptr;
    QLabel *m_serviceLabel = nullptr;
    QPushButton *m_serviceButton = nullptr;
};
