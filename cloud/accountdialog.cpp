/*
 * Builds a modal dialog with a sign-in tab, a registration tab and a row that shows the service
 * address, and sends every request through the NetworkServices singleton. The buttons call signIn,
 * registerAccount and sendCode. These check their fields locally and then hand the request off
 * without waiting. Answers arrive later through the accountResponse and networkError signals,
 * which the constructor connects for the dialog's whole lifetime. A reply with an access token is
 * applied to the AccountSession singleton and accepts the dialog. Other replies are shown in
 * message boxes, and the service row is redrawn after each address change.
 */
#include "cloud/accountdialog.h"

#include "cloud/accountsession.h"
#include "cloud/deviceidentity.h"
#include "cloud/networkservices.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QLineEdit *makeEdit(QWidget *parent, const char *name, bool password = false)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &text)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    // Push buttons in a QDialog default to autoDefault, where Enter presses the focused button;
    // turning it off leaves Enter to the one button made default.
    button->setAutoDefault(false);
    return button;
}

} // namespace

AccountDialog::AccountDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AccountDialog"));
    setWindowTitle(tr("Account"));
    setModal(true);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("accountTabs"));
    m_tabs->addTab(createSignInTab(), tr("Sign In"));
    m_tabs->addTab(createRegisterTab(), tr("Register"));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    // The Close button emits rejected, which closes the dialog through reject().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(createServiceRow());
    layout->addWidget(buttons);

    // The signals are shared by every requester of the singleton, which is why
    // handleAccountResponse and handleNetworkError filter what they receive.
    NetworkServices *services = NetworkServices::instance();
    connect(services, &NetworkServices::accountResponse, this,
            &AccountDialog::handleAccountResponse);
    connect(services, &NetworkServices::networkError, this, &AccountDialog::handleNetworkError);
}

QWidget *AccountDialog::createSignInTab()
{
    auto *page = new QWidget(this);
    auto *form = new QFormLayout(page);
    m_signInEmail = makeEdit(page, "signInEmail");
    m_signInPassword = makeEdit(page, "signInPassword", true);
    m_keepSignedIn = new QCheckBox(tr("Keep me signed in"), page);
    m_keepSignedIn->setObjectName(QStringLiteral("keepSignedIn"));
    // Starts from the remember-me choice stored by AccountSession.
    m_keepSignedIn->setChecked(AccountSession::instance()->rememberMe());
    auto *signInButton = makeButton(page, "signInButton", tr("Sign In"));
    signInButton->setDefault(true);
    connect(signInButton, &QPushButton::clicked, this, &AccountDialog::signIn);
    form->addRow(tr("Email"), m_signInEmail);
    form->addRow(tr("Password"), m_signInPassword);
    form->addRow(QString(), m_keepSignedIn);
    form->addRow(QString(), signInButton);
    return page;
}

QWidget *AccountDialog::createRegisterTab()
{
    auto *page = new QWidget(this);
    auto *form = new QFormLayout(page);
    m_registerEmail = makeEdit(page, "registerEmail");
    m_registerUsername = makeEdit(page, "registerUsername");
    m_registerPassword = makeEdit(page, "registerPassword", true);
    m_registerConfirm = makeEdit(page, "registerConfirm", true);
    m_registerCode = makeEdit(page, "registerCode");
    auto *sendCodeButton = makeButton(page, "sendCodeButton", tr("Send Code"));
    connect(sendCodeButton, &QPushButton::clicked, this, &AccountDialog::sendCode);
    // Created without a parent; addRow below reparents it into the form.
    auto *codeRow = new QHBoxLayout;
    codeRow->addWidget(m_registerCode);
    codeRow->addWidget(sendCodeButton);
    auto *registerButton = makeButton(page, "registerButton", tr("Register"));
    connect(registerButton, &QPushButton::clicked, this, &AccountDialog::registerAccount);
    form->addRow(tr("Email"), m_registerEmail);
    form->addRow(tr("Username"), m_registerUsername);
    form->addRow(tr("Password"), m_registerPassword);
    form->addRow(tr("Confirm"), m_registerConfirm);
    form->addRow(tr("Code"), codeRow);
    form->addRow(QString(), registerButton);
    return page;
}

// Where the requests go, so that a user running the service elsewhere can point the app at it.
QWidget *AccountDialog::createServiceRow()
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    m_serviceLabel = new QLabel(row);
    m_serviceLabel->setObjectName(QStringLiteral("serviceAddressLabel"));
    m_serviceLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_serviceButton = makeButton(row, "serviceAddressButton", tr("Change..."));
    connect(m_serviceButton, &QPushButton::clicked, this, &AccountDialog::changeServiceAddress);
    layout->addWidget(m_serviceLabel, 1);
    layout->addWidget(m_serviceButton);
    updateServiceRow();
    return row;
}

void AccountDialog::updateServiceRow()
{
    // A non-empty environment host overrides the stored address, so the label names VTX_HOST and
    // the Change button is disabled.
    const bool fromEnvironment = !NetworkServices::hostFromEnvironment().isEmpty();
    const QString address = NetworkServices::baseAddress();
    m_serviceLabel->setText(fromEnvironment ? tr("Service: %1 (set by VTX_HOST)").arg(address)
                                            : tr("Service: %1").arg(address));
    m_serviceButton->setEnabled(!fromEnvironment);
    m_serviceButton->setToolTip(fromEnvironment
                                    ? tr("The environment variable VTX_HOST decides the address "
                                         "while it is set.")
                                    : tr("Change the address of the Veltrix service"));
}

void AccountDialog::changeServiceAddress()
{
    bool ok = false;
    QString address = QInputDialog::getText(
        this, tr("Service Address"),
        tr("Address of the Veltrix service (https://, or http:// on this computer).\n"
           "Leave it empty for the default, %1.")
            .arg(NetworkServices::defaultHostAddress()),
        QLineEdit::Normal, NetworkServices::baseAddress(), &ok);
    if (!ok)
        return;
    address = address.trimmed();
    // Paths are appended to the address as they are, so a trailing slash would double.
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    if (!address.isEmpty() &&
        !NetworkServices::isAllowedServiceUrl(QUrl(address + QLatin1Char('/')))) {
        warn(tr("This address cannot be used: it needs https://, or http:// to this computer "
                "(127.0.0.1, ::1 or localhost)."));
        return;
    }
    NetworkServices::setStoredHostAddress(address);
    // Redraws the label from baseAddress() so it shows the address now in effect.
    updateServiceRow();
}

void AccountDialog::warn(const QString &text)
{
    QMessageBox::warning(this, tr("Account"), text);
}

void AccountDialog::sendCode()
{
    const QString email = m_registerEmail->text().trimmed();
    if (email.isEmpty()) {
        warn(tr("Please enter an email address."));
        return;
    }
    NetworkServices::instance()->requestRegisterCode(email);
}

void AccountDialog::signIn()
{
    const QString email = m_signInEmail->text().trimmed();
    const QString password = m_signInPassword->text();
    // The password is not trimmed, so leading or trailing spaces are kept as part of it.
    if (email.isEmpty() || password.isEmpty()) {
        warn(tr("Please enter your email and password."));
        return;
    }
    // Saved before the request goes out, so applySignInReply, which persists the refresh token
    // only while remember-me is set, already follows the user's choice.
    AccountSession::instance()->setRememberMe(m_keepSignedIn->isChecked());
    NetworkServices::instance()->signIn(email, password, DeviceIdentity::readCid(),
                                        DeviceIdentity::deviceName(),
                                        NetworkServices::clientVersion());
}

void AccountDialog::registerAccount()
{
    // Only the match of the two passwords is checked here; empty fields are sent as they are.
    if (m_registerPassword->text() != m_registerConfirm->text()) {
        warn(tr("Passwords do not match."));
        return;
    }
    NetworkServices::instance()->registerAccount(
        m_registerEmail->text().trimmed(), m_registerUsername->text().trimmed(),
        m_registerPassword->text(), m_registerCode->text().trimmed(), DeviceIdentity::readCid(),
        DeviceIdentity::deviceName(), NetworkServices::clientVersion());
}

void AccountDialog::handleAccountResponse(const QJsonObject &response)
{
    // Replies whose type is not "account" are ignored, because accountResponse is shared with
    // other requesters.
    if (!AccountSession::isAccountReply(response))
        return;
    const bool status = response.value(QLatin1String("status")).toBool(false);
    // Only status true together with an access_token signs in. A reply of status true without a
    // token shows its description, or "Request completed.", and keeps the dialog open.
    if (status && response.contains(QLatin1String("access_token"))) {
        AccountSession::instance()->applySignInReply(response);
        accept();
        return;
    }
    const QString message =
        response.value(QLatin1String("description"))
            .toString(status ? tr("Request completed.") : tr("Request failed."));
    if (status) {
        QMessageBox::information(this, tr("Account"), message);
    } else if (response.value(QLatin1String("code")).toString() ==
               QLatin1String("account_pending_review")) {
        QMessageBox::information(this, tr("Account"), message);
        reject();
    } else {
        warn(message);
    }
}

void AccountDialog::handleNetworkError(const QString &domain, const QString &message,
                                       const QString &detail)
{
    if (domain != QLatin1String("account"))
        return;
    // A local box rather than the static warning lets detail be attached as expandable text.
    QMessageBox box(QMessageBox::Warning, tr("Account"), message, QMessageBox::Ok, this);
    if (!detail.isEmpty())
        box.setDetailedText(detail);
    box.exec();
}
