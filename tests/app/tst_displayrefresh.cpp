#include "app/displayrefresh.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QTimer>

namespace {
constexpr int IntervalMs = 40;

// Something happening in the application: an event delivered to some object.
void somethingHappens(QObject *receiver, QEvent::Type type = QEvent::User)
{
    QEvent event(type);
    QCoreApplication::sendEvent(receiver, &event);
}
} // namespace

class TestDisplayRefresh : public QObject
{
    Q_OBJECT

private slots:
    void refreshesOnceAfterSomethingHappens_data();
    void refreshesOnceAfterSomethingHappens();
    void whatARefreshSetsOffWakesNothing();
    void aBusyApplicationIsRefreshedOncePerInterval();
    void aDueRefreshJoinsTheNextFrame_data();
    void aDueRefreshJoinsTheNextFrame();
    void notWatchingRefreshesOnlyOnRequest();
};

void TestDisplayRefresh::refreshesOnceAfterSomethingHappens_data()
{
    QTest::addColumn<int>("eventType");
    QTest::newRow("an event delivered to an object") << int(QEvent::User);
    QTest::newRow("another timer's tick") << int(QEvent::Timer);
}

// A quiet application is not refreshed at all; the first event after a quiet spell brings one
// refresh at once, and after it nothing is pending any more.
void TestDisplayRefresh::refreshesOnceAfterSomethingHappens()
{
    QFETCH(int, eventType);
    QObject someObject;
    int refreshes = 0;
    DisplayRefresh refresh(IntervalMs, [&] { ++refreshes; });
    QVERIFY(!refresh.timer().isActive());

    somethingHappens(&someObject, QEvent::Type(eventType));
    QVERIFY(refresh.timer().isActive());
    QCOMPARE(refresh.timer().remainingTime(), 0); // the first change after a quiet spell
    QTRY_COMPARE(refreshes, 1);
    QVERIFY(!refresh.timer().isActive());
}

// A refresh changes labels and actions: the events that follow (a synchronous event, a repaint)
// must not arm the next refresh, or a quiet window would refresh for ever.
void TestDisplayRefresh::whatARefreshSetsOffWakesNothing()
{
    QObject label;
    int refreshes = 0;
    DisplayRefresh refresh(IntervalMs, [&] {
        ++refreshes;
        QEvent changed(QEvent::ToolTipChange);
        QCoreApplication::sendEvent(&label, &changed);
        QCoreApplication::postEvent(&label, new QEvent(QEvent::UpdateRequest));
        QCoreApplication::postEvent(&label, new QEvent(QEvent::LayoutRequest));
    });
    refresh.request();
    QTRY_COMPARE(refreshes, 1);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY(!refresh.timer().isActive());
    QCOMPARE(refreshes, 1);
}

// While events keep coming the refresh comes once per interval: a change right after a refresh
// waits for the rest of the interval, not a whole new one.
void TestDisplayRefresh::aBusyApplicationIsRefreshedOncePerInterval()
{
    // The clock stands still unless moved: waiting for the first refresh may take longer than
    // an interval on a busy machine.
    qint64 now = 1000;
    QObject someObject;
    int refreshes = 0;
    DisplayRefresh refresh(IntervalMs, [&] { ++refreshes; });
    refresh.setClock([&] { return now; });
    somethingHappens(&someObject);
    QTRY_COMPARE(refreshes, 1);

    now += IntervalMs / 3;
    somethingHappens(&someObject);
    QVERIFY(refresh.timer().isActive());
    const int wait = refresh.timer().remainingTime();
    QVERIFY2(wait > 0 && wait <= IntervalMs + DisplayRefresh::FrameWaitMs,
             qPrintable(QString::number(wait)));
    for (int i = 0; i < 20; ++i)
        somethingHappens(&someObject);
    QTRY_COMPARE(refreshes, 2);
    QVERIFY(!refresh.timer().isActive());
}

void TestDisplayRefresh::aDueRefreshJoinsTheNextFrame_data()
{
    QTest::addColumn<int>("elapsedMs");
    QTest::addColumn<bool>("joins");
    QTest::newRow("a frame before the interval is over") << IntervalMs - 1 << false;
    QTest::newRow("the first frame once it is over") << IntervalMs << true;
    QTest::newRow("a frame long after") << IntervalMs * 3 << true;
}

// While a device talks the window repaints fifty times a second; a refresh that is due runs
// just before the window repaints (inside the delivery of its update request), so that the
// status bar is drawn in that frame and not in one of its own.
void TestDisplayRefresh::aDueRefreshJoinsTheNextFrame()
{
    QFETCH(int, elapsedMs);
    QFETCH(bool, joins);
    qint64 now = 1000;
    QObject window;
    int refreshes = 0;
    DisplayRefresh refresh(IntervalMs, [&] { ++refreshes; });
    refresh.setClock([&] { return now; });
    refresh.request();
    QTRY_COMPARE(refreshes, 1);

    somethingHappens(&window); // traffic: a refresh is pending
    QVERIFY(refresh.timer().isActive());
    now += elapsedMs;
    somethingHappens(&window, QEvent::UpdateRequest);
    QCOMPARE(refreshes, joins ? 2 : 1);
    QCOMPARE(refresh.timer().isActive(), !joins);
}

void TestDisplayRefresh::notWatchingRefreshesOnlyOnRequest()
{
    QObject someObject;
    int refreshes = 0;
    DisplayRefresh refresh(IntervalMs, [&] { ++refreshes; });
    refresh.setWatching(false);
    somethingHappens(&someObject);
    QCoreApplication::sendPostedEvents();
    QVERIFY(!refresh.timer().isActive());

    refresh.request();
    QTRY_COMPARE(refreshes, 1);
    QCOMPARE(refresh.refreshCount(), 1);
}

QTEST_GUILESS_MAIN(TestDisplayRefresh)
#include "tst_displayrefresh.moc"
