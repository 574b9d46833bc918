#include "panel/elidingstatuslabel.h"

#include <QEvent>
#include <QRegularExpression>
#include <QTextDocumentFragment>

ElidingStatusLabel::ElidingStatusLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::RichText);
}

void ElidingStatusLabel::setStatus(const QString &richText)
{
    if (richText == m_status && !m_status.isEmpty())
        return;
    m_status = richText;
    updateGeometry();
    // Counters and most states are plain text: shown as such, without parsing markup or
    // running the label's rich-text document each time the number changes.
    m_isPlain = isPlainAsMarkup(richText);
    if (m_isPlain) {
        m_prefix.clear();
        m_suffix.clear();
        m_plain = richText;
        updateShownText();
        return;
    }
    // One fragment of text, optionally wrapped in one element (the colour).
    static const QRegularExpression wrapped(
        QStringLiteral("^\\s*(<font[^>]*>)(.*)(</font>)\\s*$"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = wrapped.match(richText);
    const QString inner = match.hasMatch() ? match.captured(2) : richText;
    m_prefix = match.hasMatch() ? match.captured(1) : QString();
    m_suffix = match.hasMatch() ? match.captured(3) : QString();
    m_plain = QTextDocumentFragment::fromHtml(inner).toPlainText();
    updateShownText();
}

bool ElidingStatusLabel::isPlainAsMarkup(const QString &text)
{
    // Markup shows such a text as it stands: no element, no entity, no white space that it
    // would fold or trim.
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace())
        return false;
    QChar previous;
    for (const QChar c : text) {
        if (c == QLatin1Char('<') || c == QLatin1Char('&') || (c.isSpace() && c != QLatin1Char(' '))
            || (c == QLatin1Char(' ') && previous == QLatin1Char(' ')))
            return false;
        previous = c;
    }
    return true;
}

int ElidingStatusLabel::availableWidth() const
{
    const int indentWidth = indent() > 0 ? indent() : 0;
    return contentsRect().width() - 2 * margin() - indentWidth;
}

void ElidingStatusLabel::updateShownText()
{
    const int width = availableWidth();
    // Trailing blanks of the fragments are no content worth an ellipsis.
    const QString trimmed = m_plain.trimmed();
    const bool fits = width <= 0 || fontMetrics().horizontalAdvance(trimmed) <= width;
    const QString shown = fits ? m_plain : fontMetrics().elidedText(trimmed, Qt::ElideRight, width);
    if (m_isPlain) {
        setTextFormat(Qt::PlainText);
        QLabel::setText(shown);
    } else {
        setTextFormat(Qt::RichText);
        QLabel::setText(m_prefix + shown.toHtmlEscaped() + m_suffix);
    }
    setToolTip(fits ? QString() : trimmed);
}

QSize ElidingStatusLabel::sizeHint() const
{
    const QSize base = QLabel::minimumSizeHint();
    const int indentWidth = indent() > 0 ? indent() : 0;
    return QSize(fontMetrics().horizontalAdvance(m_plain) + 2 * margin() + indentWidth + 2,
                 base.height());
}

QSize ElidingStatusLabel::minimumSizeHint() const
{
    const int indentWidth = indent() > 0 ? indent() : 0;
    return QSize(fontMetrics().horizontalAdvance(QChar(0x2026)) + 2 * margin() + indentWidth,
                 QLabel::minimumSizeHint().height());
}

void ElidingStatusLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    updateShownText();
}

void ElidingStatusLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateShownText();
}
