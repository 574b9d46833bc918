#include "app/statusbarmirror.h"

#include "app/statustexts.h"
#include "panel/serialportwidget.h"

#include <QLabel>
#include <QStatusBar>
#include <QTimer>

namespace {

QLabel *makeLabel(QWidget *parent, const char *name, int maxWidth, int indent,
                  Qt::TextFormat format = Qt::RichText)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setMaximumWidth(maxWidth);
    label->setTextFormat(format);
    if (indent > 0)
        label->setIndent(indent);
    return label;
}

// A label whose minimum and maximum sizes are the same asks no layout to run again when its
// text changes; a counter gets such a fixed size, kept while its number fits, so that a device
// talking does not lay out the whole window with each refresh.
void makeFixedSize(QLabel *label)
{
    label->setText(QStringLiteral("0")); // the height of a line of text
    label->setFixedSize(label->sizeHint());
    label->clear();
}

constexpr int CounterMaxWidth = 300;

void setCounterText(QLabel *label, const QString &text)
{
    const QString shown = label->text();
    if (shown == text)
        return;
    // A count of as many characters needs the same room (digits share one width in the fonts
    // of a status bar); measuring the text shapes it, a cost on every line a device sends.
    if (text.size() == shown.size() && !shown.isEmpty()) {
        label->setText(text);
        return;
    }
    const QFontMetrics metrics = label->fontMetrics();
    const int frame = label->contentsMargins().left() + label->contentsMargins().right()
                      + 2 * label->margin() + qMax(0, label->indent());
    const int needed = qMin(CounterMaxWidth, metrics.horizontalAdvance(text) + frame);
    // Room for two more digits, so that a growing count widens the label only now and then;
    // a much shorter text (the counters reset) gives the room back.
    const int room = 2 * metrics.horizontalAdvance(QLatin1Char('0'));
    if (needed > label->minimumWidth() || needed + 2 * room < label->minimumWidth())
        label->setFixedWidth(qMin(CounterMaxWidth, needed + room));
    label->setText(text);
}

} // namespace

StatusBarMirror::StatusBarMirror(QStatusBar *statusBar)
    : QObject(statusBar)
{
    QWidget *window = statusBar->window();
    setObjectName(QStringLiteral("statusBarMirror"));
    m_errorLabel = makeLabel(window, "errorLabel", 500, 0);
    m_statusLabel = makeLabel(window, "statusLabel", 500, 3);
    // The counters change with every line while a device talks: plain labels, no rich-text
    // document to rebuild each time.
    m_rxLabel = makeLabel(window, "rxLabel", CounterMaxWidth, 3, Qt::PlainText);
    m_txLabel = makeLabel(window, "txLabel", CounterMaxWidth, 3, Qt::PlainText);
    makeFixedSize(m_rxLabel);
    makeFixedSize(m_txLabel);
    m_logLabel = makeLabel(window, "logLabel", 500, 3);
    m_logLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(m_logLabel, &QLabel::linkActivated, this, &StatusBarMirror::logLinkActivated);

    statusBar->addWidget(m_errorLabel, 0);
    statusBar->addWidget(m_statusLabel, 3);
    statusBar->addWidget(m_rxLabel, 3);
    statusBar->addWidget(m_txLabel, 3);
    statusBar->addPermanentWidget(m_logLabel, 3);

    m_errorTimer = new QTimer(window);
    m_errorTimer->setObjectName(QStringLiteral("errorMessageTimer"));
    m_errorTimer->setSingleShot(true);
    connect(m_errorTimer, &QTimer::timeout, this, &StatusBarMirror::clearError);
}

void StatusBarMirror::mirror(const SerialPortWidget &panel)
{
    m_statusLabel->setText(panel.statusText());
    setCounterText(m_rxLabel, panel.rxText());
    setCounterText(m_txLabel, panel.txText());
    const StatusTexts::LogLabel log =
        StatusTexts::logLabel(panel.currentLogFilePath(), panel.isRecording());
    m_logLabel->setText(log.text);
    // Setting a tool tip notifies the label even when it is unchanged, ten times a second.
    if (m_logLabel->toolTip() != log.toolTip)
        m_logLabel->setToolTip(log.toolTip);
}

void StatusBarMirror::showError(const QString &message)
{
    m_errorTimer->start(ErrorShownMs);
    // The first line is the short text; what follows (how to get the rights to a serial
    // device, for one) waits in the tool tip.
    m_errorLabel->setText(StatusTexts::errorText(message.section(QLatin1Char('\n'), 0, 0)));
    m_errorLabel->setToolTip(message.contains(QLatin1Char('\n')) ? message : QString());
}

void StatusBarMirror::clearError()
{
    m_errorTimer->stop();
    m_errorLabel->clear();
    m_errorLabel->setToolTip(QString());
}
