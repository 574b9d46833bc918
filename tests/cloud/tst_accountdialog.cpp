#include "cloud/accountdialog.h"
#include "cloud/accountsession.h"
#include "cloud/networkservices.h"
#include "loopbacktcppeer.h"
#include "modaldialoganswerer.h"
#include "scriptedhttpresponder.h"
#include "serviceprobe.h"
#include "testsettings.h"

#include <QCheckBox>
#include <QHostInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using Reply = ScriptedHttpResponder::Reply;
Q_DECLARE_METATYPE(Reply)

namespace {

QSettings store()
{
    return QSettings(QStringLiteral("MORVENT"), QStringLiteral("Veltrix"));
}

const char *const loginPath = "/api/v3/account/login";
const char *const registerPath = "/api/v3/account/register";
const char *const codePath = "/api/v3/account/register/code";

} // namespace

class TestAccountDialog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void formsAreCheckedBeforeSending_data();
    void formsAreCheckedBeforeSending();
    void signInSendsTheFormAndSignsIn_data();
    void signInSendsTheFormAndSignsIn();
    void registerSendsTheForm();
    void refusalsAndNotices_data();
    void refusalsAndNotices();
    void transportFailureShowsDetail();
    void serviceAddressRow_data();
    void serviceAddressRow();

private:
    void fill(const char *name, const QString &text);
    void click(const char *name);

    std::unique_ptr<TemporarySettingsHome> m_home;
    std::unique_ptr<ScriptedHttpResponder> m_responder;
    std::unique_ptr<ModalDialogAnswerer> m_answerer;
    std::unique_ptr<AccountDialog> m_dialog;
};

void TestAccountDialog::init()
{
    m_home = std::make_unique<TemporarySettingsHome>();
    qunsetenv("VTX_HOST");
    m_responder = std::make_unique<ScriptedHttpResponder>();
    QVERIFY(m_responder->listen());
    store().setValue(QStringLiteral("HostAddress"), m_responder->baseUrl());
    store().setValue(QStringLiteral("ValueD"),
                     QStringLiteral("6571a2b3-1f2e-0001-a09a-0123456789ab"));
    AccountSession::instance()->reload();
    m_answerer = std::make_unique<ModalDialogAnswerer>();
    m_dialog = std::make_unique<AccountDialog>();
    m_answerer->ignore(m_dialog.get());
    m_dialog->open();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
}

void TestAccountDialog::cleanup()
{
    // Replies still under way would reach the next test.
    QTRY_COMPARE(NetworkServices::instance()->pendingRequests(), 0);
    m_dialog.reset();
    QCOMPARE(m_answerer->pending(), 0);
    m_answerer.reset();
    AccountSession::instance()->clear();
    qunsetenv("VTX_HOST");
    m_responder.reset();
    m_home.reset();
}

void TestAccountDialog::fill(const char *name, const QString &text)
{
    auto *edit = m_dialog->findChild<QLineEdit *>(QLatin1String(name));
    QVERIFY2(edit, name);
    edit->setText(text);
}

void TestAccountDialog::click(const char *name)
{
    auto *button = m_dialog->findChild<QPushButton *>(QLatin1String(name));
    QVERIFY2(button, name);
    button->click();
}

void TestAccountDialog::formsAreCheckedBeforeSending_data()
{
    QTest::addColumn<QStringList>("fields"); // name=value pairs
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("warning"); // empty: the request goes out

    QTest::newRow("send code without email") << QStringList{"registerEmail=   "} << "sendCodeButton"
                                             << "Account: Please enter an email address.";
    QTest::newRow("sign in without password")
        << QStringList{"signInEmail=ann@example.org"} << "signInButton"
        << "Account: Please enter your email and password.";
    QTest::newRow("sign in with a blank email")
        << QStringList{"signInEmail=  ", "signInPassword=pw"} << "signInButton"
        << "Account: Please enter your email and password.";
    QTest::newRow("passwords differ")
        << QStringList{"registerPassword=abc", "registerConfirm=abd"} << "registerButton"
        << "Account: Passwords do not match.";
    QTest::newRow("empty password and a confirmation differ")
        << QStringList{"registerConfirm=x"} << "registerButton"
        << "Account: Passwords do not match.";
    QTest::newRow("two empty equal passwords go to the service")
        << QStringList{} << "registerButton" << QString();
}

void TestAccountDialog::formsAreCheckedBeforeSending()
{
    QFETCH(QStringList, fields);
    QFETCH(QString, button);
    QFETCH(QString, warning);
    for (const QString &field : fields)
        fill(field.section(QLatin1Char('='), 0, 0).toLatin1().constData(),
             field.section(QLatin1Char('='), 1));
    // The warning, or the box for the service's answer (the responder knows no such path).
    m_answerer->push(ModalDialogAnswerer::press(QMessageBox::Ok));

    click(button.toLatin1().constData());

    QTRY_COMPARE(m_answerer->pending(), 0);
    if (warning.isEmpty()) {
        QCOMPARE(m_responder->requestsTo(registerPath).size(), 1);
        QCOMPARE(m_responder->requestsTo(registerPath).constFirst().json().value("password"),
                 QJsonValue(QString()));
    } else {
        QCOMPARE(m_answerer->messages(), QStringList{warning});
        QCOMPARE(ServiceProbe::requestsBesideAProbe(*m_responder), 0);
    }
}

void TestAccountDialog::signInSendsTheFormAndSignsIn_data()
{
    QTest::addColumn<bool>("keep");
    QTest::newRow("keep me signed in") << true;
    QTest::newRow("only for this run") << false;
}

void TestAccountDialog::signInSendsTheFormAndSignsIn()
{
    QFETCH(bool, keep);
    m_responder->script(loginPath,
                        Reply::json(200, {{"type", "account"},
                                          {"status", true},
                                          {"access_token", "at-1"},
                                          {"refresh_token", "rt-1"},
                                          {"user", QJsonObject{{"id", 7}, {"username", "ann"}}}}));
    auto *keepBox = m_dialog->findChild<QCheckBox *>(QStringLiteral("keepSignedIn"));
    QVERIFY(keepBox->isChecked()); // the session's default
    keepBox->setChecked(keep);
    fill("signInEmail", QStringLiteral("  ann@example.org "));
    fill("signInPassword", QStringLiteral(" pass word "));
    QSignalSpy finished(m_dialog.get(), &QDialog::finished);

    click("signInButton");

    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    QVERIFY(AccountSession::instance()->isSignedIn());
    QCOMPARE(AccountSession::instance()->displayName(), QStringLiteral("ann"));
    QCOMPARE(store().value(QStringLiteral("AccountRememberMe")).toBool(), keep);
    QCOMPARE(store().contains(QStringLiteral("AccountRefreshToken")), keep);
    const QJsonObject body = m_responder->requestsTo(loginPath).constFirst().json();
    QCOMPARE(body, (QJsonObject{{"email", "ann@example.org"},
                                {"password", " pass word "},
                                {"cid", "6571a2b3-1f2e-0001-a09a-0123456789ab"},
                                {"device_name", QHostInfo::localHostName()},
                                {"client_version", NetworkServices::clientVersion()}}));
    QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$"))
                .match(NetworkServices::clientVersion())
                .hasMatch());
}

void TestAccountDialog::registerSendsTheForm()
{
    m_responder->script(
        codePath,
        Reply::json(200, {{"type", "account"}, {"status", true}, {"description", "Code sent."}}));
    m_responder->script(
        registerPath,
        Reply::json(200, {{"type", "account"}, {"status", true}, {"description", "Welcome."}}));
    fill("registerEmail", QStringLiteral(" ann@example.org "));
    fill("registerUsername", QStringLiteral(" ann "));
    fill("registerPassword", QStringLiteral(" pw "));
    fill("registerConfirm", QStringLiteral(" pw "));
    fill("registerCode", QStringLiteral(" 123456 "));
    m_answerer->push(ModalDialogAnswerer::press(QMessageBox::Ok));
    m_answerer->push(ModalDialogAnswerer::press(QMessageBox::Ok));

    click("sendCodeButton");
    QTRY_COMPARE(m_answerer->pending(), 1);
    click("registerButton");
    QTRY_COMPARE(m_answerer->pending(), 0);

    QCOMPARE(m_answerer->messages(), (QStringList{"Account: Code sent.", "Account: Welcome."}));
    QCOMPARE(m_responder->requestsTo(codePath).constFirst().json(),
             (QJsonObject{{"email", "ann@example.org"}}));
    const QJsonObject body = m_responder->requestsTo(registerPath).constFirst().json();
    QCOMPARE(body.value("email").toString(), QStringLiteral("ann@example.org"));
    QCOMPARE(body.value("username").toString(), QStringLiteral("ann"));
    QCOMPARE(body.value("password").toString(), QStringLiteral(" pw "));
    QCOMPARE(body.value("code").toString(), QStringLiteral("123456"));
    QCOMPARE(body.value("cid").toString(), QStringLiteral("6571a2b3-1f2e-0001-a09a-0123456789ab"));
    QVERIFY(m_dialog->isVisible()); // registration alone signs nobody in
    QVERIFY(!AccountSession::instance()->isSignedIn());
}

void TestAccountDialog::refusalsAndNotices_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("closes");

    QTest::newRow("refusal with its description")
        << Reply::json(401, {{"type", "account"},
                             {"status", false},
                             {"description", "Wrong email or password."},
                             {"code", "bad_credentials"}})
        << "Account: Wrong email or password." << false;
    QTest::newRow("refusal without description")
        << Reply::json(400, {{"type", "account"}, {"status", false}}) << "Account: Request failed."
        << false;
    QTest::newRow("success without token or description")
        << Reply::json(200, {{"type", "account"}, {"status", true}})
        << "Account: Request completed." << false;
    QTest::newRow("account pending review closes the dialog")
        << Reply::json(403, {{"type", "account"},
                             {"status", false},
                             {"code", "account_pending_review"},
                             {"description", "Your account awaits review."}})
        << "Account: Your account awaits review." << true;
    QTest::newRow("another type is not the dialog's")
        << Reply::json(200, {{"type", "quota"}, {"status", false}}) << QString() << false;
}

void TestAccountDialog::refusalsAndNotices()
{
    QFETCH(Reply, reply);
    QFETCH(QString, message);
    QFETCH(bool, closes);
    m_responder->script(loginPath, reply);
    fill("signInEmail", QStringLiteral("ann@example.org"));
    fill("signInPassword", QStringLiteral("pw"));
    if (!message.isEmpty())
        m_answerer->push(ModalDialogAnswerer::press(QMessageBox::Ok));

    click("signInButton");

    QVERIFY(m_responder->waitForRequests(1));
    if (message.isEmpty()) {
        // The reply was handled, and whatever it set off had the event loop's passes to show.
        QVERIFY(ServiceProbe::settle(*m_responder));
        QCOMPARE(m_answerer->messages(), QStringList());
    } else {
        QTRY_COMPARE(m_answerer->messages(), QStringList{message});
    }
    QTRY_COMPARE(m_dialog->isVisible(), !closes);
    if (closes)
        QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
    QVERIFY(!AccountSession::instance()->isSignedIn());
}

void TestAccountDialog::transportFailureShowsDetail()
{
    store().setValue(QStringLiteral("HostAddress"),
                     QStringLiteral("http://127.0.0.1:%1").arg(LoopbackTcpPeer::unusedPort()));
    QString detail;
    m_answerer->push([&detail](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        QVERIFY(box);
        detail = box->detailedText();
        box->accept();
    });
    fill("signInEmail", QStringLiteral("ann@example.org"));
    fill("signInPassword", QStringLiteral("pw"));

    click("signInButton");

    QTRY_COMPARE(m_answerer->pending(), 0);
    QCOMPARE(m_answerer->messages(),
             QStringList{"Account: Could not connect to the server. Please check your network "
                         "connection and try again."});
    QVERIFY2(detail.startsWith(QLatin1String("URL: http://127.0.0.1:")), qPrintable(detail));
    QVERIFY(m_dialog->isVisible());
}

void TestAccountDialog::serviceAddressRow_data()
{
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<QString>("typed"); // empty: leave the dialog's address alone
    QTest::addColumn<QString>("label");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("warning");

    QTest::newRow("VTX_HOST decides and cannot be changed here")
        << QByteArray("https://staging.example.org") << QString()
        << "Service: https://staging.example.org (set by VTX_HOST)"
        << QVariant(QStringLiteral("<responder>")) << QString();
    QTest::newRow("https address is stored without a trailing slash")
        << QByteArray() << "  https://vtx.example.org/ "
        << "Service: https://vtx.example.org" << QVariant(QStringLiteral("https://vtx.example.org"))
        << QString();
    QTest::newRow("empty restores the default")
        << QByteArray() << " "
        << "Service: http://127.0.0.1:8787" << QVariant() << QString();
    QTest::newRow("plain http to another machine is refused")
        << QByteArray() << "http://vtx.example.org"
        << "Service: <responder>" << QVariant(QStringLiteral("<responder>"))
        << "Account: This address cannot be used: it needs https://, or http:// to this "
           "computer (127.0.0.1, ::1 or localhost).";
}

void TestAccountDialog::serviceAddressRow()
{
    QFETCH(QByteArray, environment);
    QFETCH(QString, typed);
    QFETCH(QString, label);
    QFETCH(QVariant, stored);
    QFETCH(QString, warning);
    label.replace(QLatin1String("<responder>"), m_responder->baseUrl());
    if (stored.toString() == QLatin1String("<responder>"))
        stored = m_responder->baseUrl();
    if (!environment.isEmpty()) {
        qputenv("VTX_HOST", environment);
        m_dialog = std::make_unique<AccountDialog>(); // the row is filled when it is built
        m_answerer->ignore(m_dialog.get());
        m_dialog->open();
    }
    auto *button = m_dialog->findChild<QPushButton *>(QStringLiteral("serviceAddressButton"));
    QVERIFY(button);
    QCOMPARE(button->isEnabled(), environment.isEmpty());

    if (!typed.isEmpty()) {
        m_answerer->push([typed](QWidget *dialog) {
            auto *input = qobject_cast<QInputDialog *>(dialog);
            QVERIFY(input);
            input->setTextValue(typed);
            input->accept();
        });
        if (!warning.isEmpty())
            m_answerer->push(ModalDialogAnswerer::press(QMessageBox::Ok));
        button->click();
        QTRY_COMPARE(m_answerer->pending(), 0);
    }

    QCOMPARE(m_dialog->findChild<QLabel *>(QStringLiteral("serviceAddressLabel"))->text(), label);
    QCOMPARE(store().value(QStringLiteral("HostAddress")), stored);
    QCOMPARE(m_answerer->messages(), warning.isEmpty() ? QStringList() : QStringList{warning});
}

QTEST_MAIN(TestAccountDialog)
#include "tst_accountdialog.moc"
