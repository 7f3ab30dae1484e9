#include "mainwindow/typingarea.h"

#include "mainwindow/typingareaaccessible.h"

#include <QEvent>
#include <QGlyphRun>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLine>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int Margin = 2;
// How many characters to lay out at a time when the display is rebuilt from the stored text.
constexpr qsizetype RebuildStep = 256;

// Draws the glyphs of a line that can reach between left and right. Qt's own line drawing goes
// through every glyph of the line however little of it is repainted, so a press drew two whole
// lines for one new character. Shift-JIS has no right-to-left script, so the characters that
// matter follow from their x positions.
void drawLinePart(QPainter &painter, const QTextLine &line, qreal left, qreal right)
{
    const int start = line.textStart();
    const int end = start + line.textLength();
    const int from = qMax(start, line.xToCursor(left) - 1);
    const int to = qMin(end, line.xToCursor(right) + 1);
    if (from >= to)
        return;
    const QList<QGlyphRun> runs = line.glyphRuns(from, to - from);
    for (const QGlyphRun &run : runs)
        painter.drawGlyphRun(QPointF(), run);
}

} // namespace

TypingArea::TypingArea(QWidget *parent) : QWidget(parent)
{
    installTypingAreaAccessibility();
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setBackgroundRole(QPalette::Base);
    setForegroundRole(QPalette::Text);
}

TypingArea::~TypingArea() = default;

void TypingArea::append(QByteArrayView bytes, QStringView text)
{
    m_bytes.append(bytes);
    if (text.isEmpty())
        return;
    m_text.append(text);
    if (m_layoutStale)
        update(); // laid out with the rest when painted
    else if (!m_full)
        showMore(text);
}

void TypingArea::clear()
{
    m_bytes.clear();
    m_bytes.squeeze();
    m_text.clear();
    m_text.squeeze();
    layOutLater();
}

void TypingArea::setTurnsPages(bool turns)
{
    if (turns == m_turnsPages)
        return;
    m_turnsPages = turns;
    layOutLater();
}

QString TypingArea::text() const
{
    return withLineFeeds(m_text);
}

void TypingArea::showMore(QStringView piece)
{
    if (piece.isEmpty())
        return;
    const qreal changedFrom = m_lastLineTop;
    const qreal changedTo = bottomOfText();
    const std::size_t doneBefore = m_doneLines.size();
    // Appending can reshape the last characters already there (ligatures, kerning), so the
    // repaint starts two characters back, and a glyph's width further for overhanging ink.
    const qreal changedX =
        m_lastLine->lineAt(0).cursorToX(qMax<qsizetype>(0, m_lastLineText.size() - 2)) -
        fontMetrics().height();
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < piece.size() && !m_full; ++i) {
        const LineBreakReader::Character c = m_lineBreaks.read(piece.at(i));
        if (c == LineBreakReader::Character::Text)
            continue;
        m_lastLineText += piece.sliced(runStart, i - runStart);
        runStart = i + 1;
        if (c == LineBreakReader::Character::LineBreak) {
            layOutLastLine();
            endParagraph();
        }
    }
    if (!m_full) {
        m_lastLineText += piece.sliced(runStart);
        layOutLastLine();
    }
    const qreal top = std::floor(changedFrom);
    const int changedHeight = int(std::ceil(qMax(changedTo, bottomOfText()) - top)) + 1;
    if (m_doneLines.size() == doneBefore && m_lastLineTop == changedFrom) {
        // Still on the same line: only its end changed, up to the new text's end and a glyph's
        // width past it for overhanging ink.
        const int left = qMax(0, int(std::floor(changedX)));
        const qreal end = m_lastLine->lineAt(0).cursorToX(m_lastLineText.size());
        const int right = qMin(width(), int(std::ceil(end + fontMetrics().height())));
        update(left, int(top), right - left, changedHeight);
    } else {
        update(0, int(top), width(), changedHeight);
    }
}

// Lays out the last paragraph's text from its last line on. When it takes more than one line,
// all but the last are final: they stay as they are, and only the last is laid out again on
// later presses.
void TypingArea::layOutLastLine()
{
    std::optional<int> overflow;
    auto layout = layOut(m_lastLineText, m_lastLineTop, &overflow);
    // The first line of a page always stays, so each turn takes at least one line along.
    while (overflow) {
        m_lastLineText.remove(0, *std::exchange(overflow, std::nullopt));
        turnPage();
        layout = layOut(m_lastLineText, m_lastLineTop, &overflow);
    }
    const int lines = layout->lineCount();
    if (lines > 1 && !m_full) {
        const QTextLine last = layout->lineAt(lines - 1);
        m_lastLineText.remove(0, last.textStart());
        m_lastLineTop = last.y();
        m_doneLines.push_back({std::move(layout), lines - 1});
        layout = layOut(m_lastLineText, m_lastLineTop);
    }
    m_lastLine = std::move(layout);
}

void TypingArea::endParagraph()
{
    if (m_full)
        return;
    const int lines = m_lastLine->lineCount();
    m_lastLineTop = bottomOfText();
    m_doneLines.push_back({std::move(m_lastLine), lines});
    m_lastLineText.clear();
}

void TypingArea::turnPage()
{
    m_doneLines.clear();
    m_lastLineTop = Margin;
    update();
}

std::unique_ptr<QTextLayout> TypingArea::layOut(const QString &text, qreal top,
                                                std::optional<int> *pageOverflow)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    auto layout = std::make_unique<QTextLayout>(text, font());
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    const qreal lineWidth = qMax(1, width() - 2 * Margin);
    const qreal bottom = height();
    qreal y = top;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(Margin, y));
        if (pageOverflow != nullptr && m_turnsPages && y > Margin && y + line.height() > bottom) {
            *pageOverflow = line.textStart();
            break;
        }
        if (y >= bottom) {
            m_full = true; // a line starts below the area: nothing later can show
            break;
        }
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

qreal TypingArea::bottomOfText() const
{
    if (!m_lastLine || m_lastLine->lineCount() == 0)
        return m_lastLineTop;
    const QTextLine last = m_lastLine->lineAt(m_lastLine->lineCount() - 1);
    return last.y() + last.height();
}

bool TypingArea::isFull()
{
    ensureLaidOut();
    return m_full;
}

std::optional<QPointF> TypingArea::endOfText(qsizetype count)
{
    ensureLaidOut();
    if (m_full || count < 1 || count > m_text.size())
        return std::nullopt;
    const auto isLineBreak = [](QChar c) { return c == u'\r' || c == u'\n'; };
    const QStringView last = QStringView(m_text).last(count);
    if (isLineBreak(last.front()))
        return std::nullopt;
    // Line breaks are in no layout: how many laid-out characters the wanted one is from the end.
    qsizetype back =
        std::count_if(last.begin(), last.end(), [&](QChar c) { return !isLineBreak(c); });
    const auto placeIn = [](const QTextLayout &layout, int lines, qsizetype at) {
        for (int i = lines - 1; i >= 0; --i) {
            const QTextLine line = layout.lineAt(i);
            if (at >= line.textStart())
                return QPointF(line.cursorToX(int(at)), line.y() + line.ascent());
        }
        return QPointF();
    };
    if (back <= m_lastLineText.size()) {
        if (!m_lastLine || m_lastLine->lineCount() == 0)
            return std::nullopt;
        return placeIn(*m_lastLine, m_lastLine->lineCount(), m_lastLineText.size() - back);
    }
    back -= m_lastLineText.size();
    for (auto lines = m_doneLines.crbegin(); lines != m_doneLines.crend(); ++lines) {
        if (lines->count == 0)
            continue;
        const QTextLine end = lines->layout->lineAt(lines->count - 1);
        const qsizetype shown = end.textStart() + end.textLength();
        if (back <= shown)
            return placeIn(*lines->layout, lines->count, shown - back);
        back -= shown;
    }
    return std::nullopt;
}

// Until the area is painted, a new size or font only marks the layout stale: the window is
// built, styled and sized before it shows, and nothing of that needs laying out text.
void TypingArea::layOutLater()
{
    m_layoutStale = true;
    update();
}

void TypingArea::ensureLaidOut()
{
    if (std::exchange(m_layoutStale, false))
        rebuild();
}

void TypingArea::rebuild()
{
    m_lineBreaks.reset();
    m_full = false;
    m_doneLines.clear();
    m_lastLineText.clear();
    m_lastLineTop = Margin;
    m_lastLine.reset();
    layOutLastLine();
    for (qsizetype at = 0; at < m_text.size() && !m_full; at += RebuildStep)
        showMore(QStringView(m_text).sliced(at, qMin(RebuildStep, m_text.size() - at)));
}

void TypingArea::paintEvent(QPaintEvent *event)
{
    ensureLaidOut();
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Active, QPalette::Base));
    painter.setPen(palette().color(QPalette::Active, QPalette::Text));
    // Lines next to the repainted band are drawn too, for glyphs that reach past their line.
    const qreal reach = fontMetrics().height();
    const QRect band = event->rect();
    const qreal top = band.top() - reach;
    const qreal bottom = band.bottom() + 1 + reach;
    const qreal left = band.left() - reach;
    const qreal right = band.right() + 1 + reach;
    const auto draw = [&](const QTextLayout &layout, int count) {
        for (int i = 0; i < count; ++i) {
            const QTextLine line = layout.lineAt(i);
            if (line.y() + line.height() >= top && line.y() <= bottom)
                drawLinePart(painter, line, left, right);
        }
    };
    for (const Lines &lines : m_doneLines)
        draw(*lines.layout, lines.count);
    if (m_lastLine)
        draw(*m_lastLine, m_lastLine->lineCount());
}

void TypingArea::resizeEvent(QResizeEvent *)
{
    layOutLater();
}

void TypingArea::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        layOutLater();
    QWidget::changeEvent(event);
}
