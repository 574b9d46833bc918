// Serial receivers that are readable in the same pass of the event loop share its time.

#include "connection/sharedreadpass.h"

#include <QtTest>

#include <array>

namespace {
// A read as (receiver, microseconds); a receiver of -1 is a pause of that length.
using Reads = QList<QPair<int, int>>;
constexpr qint64 Full = 256 * 1024;
} // namespace

class TestSharedReadPass : public QObject
{
    Q_OBJECT
private slots:
    void readersShareThePass_data();
    void readersShareThePass();
};

void TestSharedReadPass::readersShareThePass_data()
{
    QTest::addColumn<Reads>("reads");
    QTest::addColumn<int>("asking");
    QTest::addColumn<qint64>("allowed");
    const qint64 held = SharedReadPass::HeldBackBytes;
    QTest::newRow("nothing read yet") << Reads{} << 0 << Full;
    QTest::newRow("a receiver alone past the budget reads on")
        << Reads{{0, 3000}, {0, 3000}} << 0 << Full;
    QTest::newRow("another one is held back once the pass is spent")
        << Reads{{0, 5000}} << 1 << held;
    QTest::newRow("time left lets another one in") << Reads{{0, 2000}, {1, 1000}} << 2 << Full;
    QTest::newRow("a pause starts the next pass") << Reads{{0, 5000}, {-1, 1500}} << 1 << Full;
    QTest::newRow("a short pause does not")
        << Reads{{0, 5000}, {-1, 500}} << 1 << held;
    QTest::newRow("what one read in an earlier pass is not its part now")
        << Reads{{0, 5000}, {-1, 1500}, {1, 5000}} << 0 << held;
}

// Sixteen flooded ports would each read their whole budget in one pass; the window answers
// only once the pass is over.
void TestSharedReadPass::readersShareThePass()
{
    QFETCH(Reads, reads);
    QFETCH(int, asking);
    QFETCH(qint64, allowed);
    qint64 nowNs = 0;
    SharedReadPass::setClock([&nowNs] { return nowNs; });
    std::array<SharedReadPass, 3> receivers;
    for (const auto &[receiver, us] : reads) {
        if (receiver < 0) {
            nowNs += us * 1000LL;
            continue;
        }
        receivers[size_t(receiver)].allowance(Full);
        nowNs += us * 1000LL;
        receivers[size_t(receiver)].charge();
    }
    const qint64 got = receivers[size_t(asking)].allowance(Full);
    SharedReadPass::setClock({});
    QCOMPARE(got, allowed);
}

QTEST_GUILESS_MAIN(TestSharedReadPass)
#include "tst_sharedreadpass.moc"
