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
    // One fragment of text, optionally wrapped in one element (the colour).
    static const QRegularExpression wrapped(
        QStringLiteral("^\\s*(<font[^>]*>)(.*)(</font>)\\s*$"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = wrapped.match(richText);
    const QString inner = match.hasMatch() ? match.captured(2) : richText;
    m_prefix = match.hasMatch() ? match.captured(1) : QString();
    m_suffix = match.hasMatch() ? match.captured(3) : QString();
    m_plain = QTextDocumentFragment::fromHtml(inner).toPlainText();
    updateGeometry();
    updateShownText();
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
    QLabel::setText(m_prefix + shown.toHtmlEscaped() + m_suffix);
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
