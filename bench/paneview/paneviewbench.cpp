// Feeds the same device text, drain by drain, into Qt's plain-text editor (what the receive pane
// was built on) and into the receive pane, each in a shown window that paints after every drain
// as the program does, trimming the front as a full pane is trimmed. Prints the process CPU time
// per MB and per drain for each, over several rounds.
//
//   QT_QPA_PLATFORM=offscreen build/bench/paneview/vtx_paneview_bench [MB] [drain KiB] [rounds]
//
// A drain of 2 KiB is about 94 kB/s (a drain every 20 ms); 256 KiB is a flood's slice.

#include "panel/displaybatch.h"
#include "panel/receivepane.h"

#include <QApplication>
#include <QFont>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// 64-byte lines of a typical sensor stream.
QString makeText(qsizetype chars)
{
    QString text;
    text.reserve(chars + 128);
    for (int n = 0; text.size() < chars; ++n)
        text += QStringLiteral("[12:%1:%2] Rx: temp=%3 hum=%4 status=OK seq=%5\n")
                    .arg(n / 60 % 60, 2, 10, QLatin1Char('0'))
                    .arg(n % 60, 2, 10, QLatin1Char('0'))
                    .arg(20.0 + (n % 100) / 10.0, 0, 'f', 1)
                    .arg(40 + n % 30)
                    .arg(n, 9, 10, QLatin1Char('0'));
    return text;
}

// Runs the drains through one widget; returns CPU seconds.
double run(QWidget &window, const QString &text, qsizetype drain,
           const std::function<void(QStringView)> &append)
{
    window.resize(1000, 800);
    window.show();
    QApplication::processEvents();
    const double start = cpuSeconds();
    for (qsizetype at = 0; at < text.size(); at += drain) {
        append(QStringView(text).mid(at, qMin(drain, text.size() - at)));
        QApplication::processEvents(); // the repaint the drain asked for
    }
    const double spent = cpuSeconds() - start;
    window.hide();
    return spent;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const double megabytes = argc > 1 ? atof(argv[1]) : 32;
    const qsizetype drain = (argc > 2 ? atoi(argv[2]) : 256) * 1024;
    const int rounds = argc > 3 ? qMax(1, atoi(argv[3])) : 3;
    const QString text = makeText(qsizetype(megabytes * 1024 * 1024));
    constexpr int Buffer = 10 * 1024 * 1024; // the default display buffer, in characters
    QFont font(QStringLiteral("Monospace"), 10);

    std::vector<double> editorTimes;
    std::vector<double> paneTimes;
    for (int round = 0; round < rounds; ++round) {
        {
            // The plain-text editor the pane was built on, fed as it was: one insertion per
            // drain at the end, undo off, the front cut away in one edit.
            QPlainTextEdit editor;
            editor.setReadOnly(true);
            editor.setUndoRedoEnabled(false);
            editor.setFont(font);
            editorTimes.push_back(run(editor, text, drain, [&](QStringView part) {
                const bool follow = editor.verticalScrollBar()->value()
                                    == editor.verticalScrollBar()->maximum();
                QTextCursor cursor(editor.document());
                cursor.movePosition(QTextCursor::End);
                cursor.insertText(part.toString());
                if (editor.document()->characterCount() > Buffer) {
                    cursor.setPosition(0);
                    cursor.setPosition(Buffer / 2, QTextCursor::KeepAnchor);
                    cursor.removeSelectedText();
                }
                if (follow)
                    editor.verticalScrollBar()->setValue(editor.verticalScrollBar()->maximum());
            }));
        }
        {
            ReceivePane pane;
            pane.setFont(font);
            DisplayBatch batch;
            paneTimes.push_back(run(pane, text, drain, [&](QStringView part) {
                batch.reset(false, PaneShapeOptions(), pane.lastLineLength());
                bool atLineStart = pane.lastLineLength() == 0;
                batch.add(0, part.toString(), atLineStart, atLineStart);
                pane.appendBatch(batch, Qt::black, Qt::black);
                if (pane.characterCount() > Buffer)
                    pane.trimFront(Buffer / 2);
            }));
        }
    }
    const auto report = [&](const char *name, std::vector<double> times) {
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2];
        const double drains = double(text.size()) / double(drain);
        std::printf("%-12s %6.1f MB in %4lld KiB drains: median %.3f CPU s/MB (best %.3f), "
                    "%.0f us per drain\n",
                    name, megabytes, (long long)(drain / 1024), median / megabytes,
                    times.front() / megabytes, median / drains * 1e6);
    };
    report("plain editor", editorTimes);
    report("ReceivePane", paneTimes);
    return 0;
}
