#pragma once

#include "app/mainwindow.h"
#include "cloud/accountsession.h"
#include "cloud/networkservices.h"
#include "cloudtestdata.h"
#include "connection/serialportenumerator.h"
#include "modaldialoganswerer.h"
#include "scriptedhttpresponder.h"
#include "testsettings.h"

#include <QtTest>

#include <memory>

// The main window against a scripted cloud service, for the window's account, sync and console
// tests: a fresh settings store that names the responder as the service and the installation by
// CloudTestData::cid, no serial ports, the account signed out with the real clock, a modal
// dialog answerer, and the window once a test makes it. A test class derives from it beside
// QObject and calls the two steps from init() and cleanup(). Header-only: the support library
// links no window code.
class CloudWindowFixture
{
protected:
    // replyType is the "type" of the reply the responder gives to a path nothing was scripted for.
    void setUpCloudWindow(const char *replyType)
    {
        m_home = std::make_unique<TemporarySettingsHome>();
        qunsetenv("VTX_HOST");
        SerialPortEnumerator::setProvider({});
        m_responder = std::make_unique<ScriptedHttpResponder>();
        QVERIFY(m_responder->listen());
        m_responder->setDefaultReply(ScriptedHttpResponder::Reply::json(
            200, {{"type", QLatin1String(replyType)}, {"status", true}}));
        CloudTestData::store().setValue(QStringLiteral("HostAddress"), m_responder->baseUrl());
        CloudTestData::store().setValue(QStringLiteral("ValueD"), CloudTestData::cid);
        AccountSession::instance()->setClock({});
        AccountSession::instance()->reload();
        m_answerer = std::make_unique<ModalDialogAnswerer>();
    }

    // Once the test has stopped what would send more requests (a timer, the console service).
    void tearDownCloudWindow()
    {
        // Replies still under way would reach the next test's window.
        QTRY_COMPARE(NetworkServices::instance()->pendingRequests(), 0);
        NetworkServices::instance()->setTransferTimeoutForTests(
            NetworkServices::DefaultTransferTimeoutMs);
        m_window.reset();
        QCOMPARE(m_answerer->pending(), 0);
        m_answerer.reset();
        AccountSession::instance()->setClock({});
        AccountSession::instance()->clear();
        m_responder.reset();
        m_home.reset();
    }

    std::unique_ptr<TemporarySettingsHome> m_home;
    std::unique_ptr<ScriptedHttpResponder> m_responder;
    std::unique_ptr<ModalDialogAnswerer> m_answerer;
    std::unique_ptr<MainWindow> m_window;
};
