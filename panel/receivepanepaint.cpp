// The receive pane's painting: QPlainTextEdit::paintEvent, step for step, except that a block
// of plain Latin-1 text without selections or cursor is drawn by PaneGlyphs while the pane
// places glyphs one by one. Everything else (selections, the find bar's highlights, shaped
// text, tabs, other characters, a scaled or non-raster window) is drawn by Qt as before.

#include "panel/receivepane.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QVarLengthArray>

namespace {

// QFixed::fromReal: positions in 1/64 pixel, cut towards zero as Qt cuts them.
qint64 fixedFromReal(qreal value)
{
    return qint64(value * 64);
}

qint64 fixedRounded(qreal value)
{
    return qRound64(value * 64);
}

// The colour a fragment's text is drawn in: its foreground, else the pane's text colour; no
// colour when the fragment asks for more than a colour (a background, a font, an outline).
bool fragmentColour(const QTextCharFormat &format, QRgb textColour, QRgb &colour)
{
    const int properties = int(format.properties().size());
    if (properties == 0) {
        colour = textColour;
        return true;
    }
    if (properties != 1 || !format.hasProperty(QTextFormat::ForegroundBrush))
        return false;
    const QBrush brush = format.foreground();
    if (brush.style() != Qt::SolidPattern || !brush.color().isValid() || brush.color().alpha() != 255)
        return false;
    colour = brush.color().rgba();
    return true;
}

// The end of what a line shows: the line separator that ends it is not drawn.
int shownEnd(const QString &text, const QTextLine &line)
{
    int end = line.textStart() + line.textLength();
    while (end > line.textStart() && text.at(end - 1) == QChar::LineSeparator)
        --end;
    return end;
}

} // namespace

QImage *ReceivePane::glyphTarget(QPainter &painter, QPoint &offsetInImage)
{
    if (!m_drawsPlainTextItself || !(font().styleStrategy() & QFont::PreferNoShaping))
        return nullptr;
    QPaintEngine *engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice()
        || engine->paintDevice()->devType() != QInternal::Image)
        return nullptr;
    auto *image = static_cast<QImage *>(engine->paintDevice());
    if (image->format() != QImage::Format_RGB32
        && image->format() != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    const QTransform transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxTranslate || image->devicePixelRatio() != 1.0
        || transform.dx() != qRound(transform.dx()) || transform.dy() != qRound(transform.dy()))
        return nullptr;
    if (!m_glyphs) {
        // The raw font of Qt's own layout of the pane's text: the same glyphs at the same size.
        QTextLayout probe(QStringLiteral("x"), document()->defaultFont());
        probe.beginLayout();
        probe.createLine();
        probe.endLayout();
        const QList<QGlyphRun> runs = probe.glyphRuns();
        m_glyphs = PaneGlyphs::forFont(runs.size() == 1 ? runs.first().rawFont() : QRawFont());
    }
    if (!m_glyphs->usable())
        return nullptr;
    offsetInImage = QPoint(qRound(transform.dx()), qRound(transform.dy()));
    return image;
}

bool ReceivePane::drawBlockGlyphs(const QTextBlock &block, const QPointF &offset,
                                  const QRectF &clipRect, QImage &image,
                                  const QRegion &clipInImage, QPoint offsetInImage,
                                  QRgb textColour)
{
    QTextLayout *layout = block.layout();
    const QTextOption option = layout->textOption();
    if ((option.alignment() & (Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify))
        || option.textDirection() == Qt::RightToLeft || block.textDirection() != Qt::LeftToRight
        || (option.flags() & (QTextOption::ShowTabsAndSpaces
                              | QTextOption::ShowLineAndParagraphSeparators
                              | QTextOption::SuppressColors))
        || !layout->preeditAreaText().isEmpty())
        return false;

    struct ColourRun
    {
        int start;
        int end;
        QRgb colour;
    };
    QVarLengthArray<ColourRun, 8> colours;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        QRgb colour = textColour;
        if (!fragmentColour(fragment.charFormat(), textColour, colour))
            return false;
        const int start = fragment.position() - block.position();
        colours.append({start, start + fragment.length(), colour});
    }

    const QString text = block.text();
    const QPointF position = offset + layout->position();

    // The lines QTextLayout::draw would draw for this clip, and what each holds without its
    // line separator; each must be laid out exactly as PaneGlyphs places it.
    const qint64 clipTop = fixedFromReal(clipRect.y() - position.y());
    const qint64 clipBottom = clipTop + fixedFromReal(clipRect.height());
    int firstLine = 0;
    int lastLine = layout->lineCount();
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const qint64 top = fixedRounded(line.y());
        if (top > clipBottom) {
            lastLine = i;
            break;
        }
        if (top + fixedRounded(line.height()) < clipTop)
            firstLine = i;
    }
    struct LineToDraw
    {
        int start;
        int end;
        qint64 x; // the pen at the start, in 1/64 pixel of the image
        int baseline;
    };
    QVarLengthArray<LineToDraw, 4> lines;
    const qint64 originX = qint64(offsetInImage.x()) * 64 + fixedFromReal(position.x());
    const qint64 originY = qint64(offsetInImage.y()) * 64 + fixedFromReal(position.y());
    for (int i = firstLine; i < lastLine; ++i) {
        const QTextLine line = layout->lineAt(i);
        const int start = line.textStart();
        const int end = shownEnd(text, line);
        const QStringView shown = QStringView(text).mid(start, end - start);
        if (!m_glyphs->canDraw(shown))
            return false;
        // The layout's width leaves out the spaces a line wraps after, but counts those that
        // end the block (a hex row ends with one); either way the glyphs stand where their
        // advances put them.
        qsizetype inked = shown.size();
        while (inked > 0 && shown.at(inked - 1) == QLatin1Char(' '))
            --inked;
        const qint64 inkedWidth = m_glyphs->advance(shown.first(inked));
        const qint64 spacesWidth = m_glyphs->advance(shown.mid(inked));
        const qint64 width = fixedRounded(line.naturalTextWidth());
        const qint64 x = originX + fixedRounded(line.x());
        if ((width != inkedWidth && width != inkedWidth + spacesWidth)
            || !m_glyphs->prepare(shown, x))
            return false;
        const qint64 baseline64 = originY + fixedRounded(line.y()) + fixedRounded(line.ascent());
        lines.append({start, end, x, int((baseline64 + 32) >> 6)}); // Qt rounds it to a row
    }

    for (const LineToDraw &line : lines) {
        // The colour runs cover the block in order: each part starts where the last ended.
        qint64 pen = line.x;
        for (const ColourRun &run : colours) {
            const int start = qMax(run.start, line.start);
            const int end = qMin(run.end, line.end);
            if (start < end)
                pen = m_glyphs->draw(image, clipInImage, pen, line.baseline,
                                     QStringView(text).mid(start, end - start), run.colour);
        }
    }
    return true;
}

void ReceivePane::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    QPoint offsetInImage;
    QImage *image = glyphTarget(painter, offsetInImage);
    if (!image || !placeholderText().isEmpty()) {
        painter.end();
        QPlainTextEdit::paintEvent(event);
        return;
    }

    QPointF offset(contentOffset());
    QRect er = event->rect();
    const QRect viewportRect = viewport()->rect();
    const bool editable = !isReadOnly();
    const qreal maximumWidth = document()->documentLayout()->documentSize().width();
    painter.setBrushOrigin(offset);
    // The right margin stays clean of full-width selections.
    const int maxX = int(offset.x() + qMax(qreal(viewportRect.width()), maximumWidth)
                         - document()->documentMargin() + cursorWidth());
    er.setRight(qMin(er.right(), maxX));
    painter.setClipRect(er);
    const QRegion clipInImage =
        (event->region() & er).translated(offsetInImage) & image->rect();

    const QAbstractTextDocumentLayout::PaintContext context = getPaintContext();
    const QColor textColour = context.palette.text().color();
    painter.setPen(textColour);
    const bool glyphColourUsable = textColour.alpha() == 255;

    QTextBlock block = firstVisibleBlock();
    while (block.isValid()) {
        const QRectF r = blockBoundingRect(block).translated(offset);
        QTextLayout *layout = block.layout();
        if (!block.isVisible()) {
            offset.ry() += r.height();
            block = block.next();
            continue;
        }
        if (r.bottom() >= er.top() && r.top() <= er.bottom()) {
            const QBrush background = block.blockFormat().background();
            if (background != Qt::NoBrush) {
                QRectF contentsRect = r;
                contentsRect.setWidth(qMax(r.width(), maximumWidth));
                painter.fillRect(contentsRect, background);
            }

            QList<QTextLayout::FormatRange> selections;
            const int blpos = block.position();
            const int bllen = block.length();
            for (const QAbstractTextDocumentLayout::Selection &range : context.selections) {
                const int selStart = range.cursor.selectionStart() - blpos;
                const int selEnd = range.cursor.selectionEnd() - blpos;
                if (selStart < bllen && selEnd > 0 && selEnd > selStart) {
                    selections.append({selStart, selEnd - selStart, range.format});
                } else if (!range.cursor.hasSelection()
                           && range.format.hasProperty(QTextFormat::FullWidthSelection)
                           && block.contains(range.cursor.position())) {
                    const QTextLine l = layout->lineForTextPosition(range.cursor.position() - blpos);
                    QTextLayout::FormatRange o{l.textStart(), l.textLength(), range.format};
                    if (o.start + o.length == bllen - 1)
                        ++o.length; // the line break too
                    selections.append(o);
                }
            }

            const bool drawCursor =
                (editable || (textInteractionFlags() & Qt::TextSelectableByKeyboard))
                && context.cursorPosition >= blpos && context.cursorPosition < blpos + bllen;
            bool drawCursorAsBlock = drawCursor && overwriteMode();
            if (drawCursorAsBlock) {
                if (context.cursorPosition == blpos + bllen - 1) {
                    drawCursorAsBlock = false;
                } else {
                    QTextLayout::FormatRange o;
                    o.start = context.cursorPosition - blpos;
                    o.length = 1;
                    o.format.setForeground(palette().base());
                    o.format.setBackground(palette().text());
                    selections.append(o);
                }
            }

            // Glyph by glyph unless something is drawn over or under the text. A refusal comes
            // before any pixel of the block is drawn (every line is checked and its glyphs
            // taken before the first is drawn), so Qt may then draw it whole.
            const bool drawnHere = selections.isEmpty() && !drawCursor && glyphColourUsable
                                   && drawBlockGlyphs(block, offset, er, *image, clipInImage,
                                                      offsetInImage, textColour.rgba());
            if (drawnHere)
                ++m_blocksDrawnGlyphByGlyph;
            else
                layout->draw(&painter, offset, selections, er);

            if ((drawCursor && !drawCursorAsBlock)
                || (editable && context.cursorPosition < -1
                    && !layout->preeditAreaText().isEmpty())) {
                int cpos = context.cursorPosition;
                if (cpos < -1)
                    cpos = layout->preeditAreaPosition() - (cpos + 2);
                else
                    cpos -= blpos;
                layout->drawCursor(&painter, offset, cpos, cursorWidth());
            }
        }
        offset.ry() += r.height();
        if (offset.y() > viewportRect.height())
            break;
        block = block.next();
    }

    if (backgroundVisible() && !block.isValid() && offset.y() <= er.bottom()
        && (centerOnScroll() || verticalScrollBar()->maximum() == verticalScrollBar()->minimum())) {
        painter.fillRect(QRect(QPoint(er.left(), int(offset.y())), er.bottomRight()),
                         palette().window());
    }
}
