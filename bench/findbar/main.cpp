// Times the find bar's work on a receive pane holding 1 MB and 10 MB of text, in CPU time of the
// GUI thread (medians over the rounds, with the maximum).
//   bench_findbar [rounds]
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.

#include "panel/paneview.h"
#include "panel/receivefindbar.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {
// One line of a typical sensor stream; every line holds the keyword "ok" once (case-insensitive).
QString makeLine(int n)
{
    return QStringLiteral("[12:%1:%2.%3] Rx: temp=%4 hum=%5 status=OK seq=%6\n")
        .arg(n / 3600 % 60, 2, 10, QLatin1Char('0'))
        .arg(n / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(n % 1000, 3, 10, QLatin1Char('0'))
        .arg(20.0 + (n % 100) / 10.0, 0, 'f', 1)
        .arg(40 + n % 30)
        .arg(n);
}

QString makeText(int chars, int &lineNo)
{
    QString text;
    text.reserve(chars + 128);
    while (text.size() < chars)
        text += makeLine(lineNo++);
    return text;
}

// CPU time of this thread: the machine this runs on is often shared with builds, and wall-clock
// time would mostly measure the scheduler.
class CpuTimer
{
public:
    void start() { m_start = now(); }
    qint64 nsecsElapsed() const { return now() - m_start; }

private:
    static qint64 now()
    {
        timespec ts;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
    qint64 m_start = 0;
};

double msSince(const CpuTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

struct Stats
{
    double median = 0;
    double max = 0;
};

Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.back()};
}

struct Pane
{
    QWidget window;
    PaneView *pane = nullptr;
    ReceiveFindBar *bar = nullptr;
    QLineEdit *edit = nullptr;
    QCheckBox *filter = nullptr;
    int lineNo = 0;

    explicit Pane(int chars)
    {
        auto *layout = new QVBoxLayout(&window);
        pane = new PaneView;
        bar = new ReceiveFindBar(pane, &window);
        layout->addWidget(bar);
        layout->addWidget(pane, 1);
        edit = bar->findChild<QLineEdit *>(QStringLiteral("receiveFindEdit"));
        filter = bar->findChild<QCheckBox *>(QStringLiteral("receiveFindFilterBox"));
        window.resize(900, 700);
        window.show();
        pane->append(makeText(chars, lineNo));
        pane->scrollToEnd();
        QApplication::processEvents();
    }
};

void report(const char *what, double ms)
{
    std::printf("  %-58s %9.2f ms\n", what, ms);
    std::fflush(stdout);
}

void report(const char *what, const Stats &s)
{
    std::printf("  %-58s %9.2f ms (max %.2f)\n", what, s.median, s.max);
    std::fflush(stdout);
}

void run(int paneChars, int rounds)
{
    std::printf("\nPane of %d characters (%.1f MB), keyword \"ok\" on every line, Case off\n",
                paneChars, paneChars / 1048576.0);
    Pane p(paneChars);
    const int drainChars = 16 * 1024; // one 20 ms drain of a flooding device
    std::printf("  lines: %lld\n", p.pane->text().lineCount());

    // Naive: what searching the whole pane again would cost per drain.
    {
        const PaneText &text = p.pane->text();
        CpuTimer t;
        t.start();
        int hits = 0;
        for (qint64 line = text.firstLine(); line < text.endLine(); ++line) {
            const QStringView lineText = text.lineText(line);
            for (qsizetype at = lineText.indexOf(u"ok", 0, Qt::CaseInsensitive); at >= 0;
                 at = lineText.indexOf(u"ok", at + 2, Qt::CaseInsensitive))
                ++hits;
        }
        report("naive full search of every line", msSince(t));
        std::printf("  matches: %d\n", hits);
    }

    {
        // What the panel's own drain and repaint cost with the bar closed, for comparison.
        std::vector<double> times;
        for (int i = 0; i < rounds; ++i) {
            p.pane->append(makeText(drainChars, p.lineNo));
            p.pane->trimFront(drainChars);
            p.pane->scrollToEnd();
            CpuTimer t;
            t.start();
            QApplication::processEvents();
            times.push_back(msSince(t));
        }
        report("bar closed: repaint after a drain (baseline)", stats(times));
    }

    p.bar->openBar();
    {
        CpuTimer t;
        t.start();
        p.edit->setText(QStringLiteral("ok"));
        report("first search (typing the keyword)", msSince(t));
        t.start();
        QApplication::processEvents();
        report("  repaint after it", msSince(t));
    }

    auto drains = [&](bool trim, bool paint) {
        std::vector<double> times;
        for (int i = 0; i < rounds; ++i) {
            p.pane->append(makeText(drainChars, p.lineNo));
            if (trim) {
                // Worst case for the index: the pane is full and every drain trims its front
                // (the bar drops the trimmed matches as the pane reports the trim).
                p.pane->trimFront(drainChars);
            }
            p.pane->scrollToEnd();
            CpuTimer t;
            t.start();
            p.bar->refresh();
            if (paint)
                QApplication::processEvents();
            times.push_back(msSince(t));
        }
        return stats(times);
    };
    report("re-search after a 16 KB drain", drains(false, false));
    report("re-search after a 16 KB drain and a front trim", drains(true, false));
    report("bar open: re-search and repaint after a drain", drains(true, true));

    {
        // One trim of half the pane, as the panel does when the buffer is full.
        const qint64 half = p.pane->text().size() / 2;
        CpuTimer t;
        t.start();
        p.pane->trimFront(half);
        const double trimMs = msSince(t);
        t.start();
        p.bar->refresh();
        report("re-search after trimming half the pane", msSince(t));
        report("  (the trim itself, with the bar dropping its matches)", trimMs);
        p.pane->append(makeText(int(half), p.lineNo));
        p.bar->refresh();
    }

    {
        // The filter hides every line without the keyword: switch the keyword to a rare one.
        p.edit->setText(QStringLiteral("seq=1234"));
        CpuTimer t;
        t.start();
        p.filter->setChecked(true);
        report("filter on over the full pane (rare keyword)", msSince(t));
        t.start();
        QApplication::processEvents();
        report("  repaint after it", msSince(t));
        report("re-search + filter after a 16 KB drain and trim", drains(true, false));
        {
            // The view tests every new line against the filter as it takes it.
            std::vector<double> times;
            for (int i = 0; i < rounds; ++i) {
                CpuTimer t;
                t.start();
                p.pane->append(makeText(drainChars, p.lineNo));
                p.pane->trimFront(drainChars);
                times.push_back(msSince(t));
                p.bar->refresh();
            }
            report("  (the drain's own insert and trim with lines hidden)", stats(times));
        }
        t.start();
        p.filter->setChecked(false);
        report("filter off over the full pane", msSince(t));
    }
    {
        p.edit->setText(QStringLiteral("ok"));
        CpuTimer t;
        t.start();
        p.filter->setChecked(true);
        report("filter on over the full pane (keyword on every line)", msSince(t));
        p.filter->setChecked(false);
    }
    {
        p.bar->findChild<QCheckBox *>(QStringLiteral("receiveFindCaseBox"))->setChecked(true);
        CpuTimer t;
        t.start();
        p.edit->setText(QStringLiteral("OK"));
        report("full search, Case on", msSince(t));
    }
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 20;
    run(1024 * 1024, rounds);
    run(10 * 1024 * 1024, rounds);
    return 0;
}
