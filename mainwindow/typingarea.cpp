#include "mainwindow/typingarea.h"

#include "mainwindow/typingareaaccessible.h"

#include <QEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLine>

namespace {

constexpr int Margin = 2;
// How many bytes to decode at a time when the display is rebuilt from the stored bytes.
constexpr qsizetype RebuildStep = 256;

QString withLineBreaks(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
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

void TypingArea::append(QByteArrayView chunk)
{
    if (chunk.isEmpty())
        return;
    m_bytes.append(chunk);
    if (!m_full)
        showMore(chunk);
}

void TypingArea::clear()
{
    m_bytes.clear();
    m_bytes.squeeze();
    rebuild();
}

QString TypingArea::text() const
{
    return withLineBreaks(sjis::decode(m_bytes));
}

void TypingArea::showMore(QByteArrayView bytes)
{
    const QString piece = m_decoder.feed(bytes);
    if (piece.isEmpty())
        return;
    m_shown += piece;
    relayout();
    update();
}

void TypingArea::relayout()
{
    m_layouts.clear();
    m_full = false;
    const qreal width = qMax(1, this->width() - 2 * Margin);
    const qreal bottom = height();
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    qreal y = Margin;
    const QStringList paragraphs = withLineBreaks(m_shown).split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        auto layout = std::make_unique<QTextLayout>(paragraph, font());
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(Margin, y));
            if (y >= bottom) {
                m_full = true; // a line starts below the area: nothing later can show
                break;
            }
            y += line.height();
        }
        layout->endLayout();
        m_layouts.push_back(std::move(layout));
        if (m_full)
            break;
    }
    if (m_full) {
        m_shown.clear(); // the shown lines are laid out; the decoder is not needed any more
        m_decoder.reset();
    }
}

void TypingArea::rebuild()
{
    m_decoder.reset();
    m_shown.clear();
    m_full = false;
    relayout();
    for (qsizetype at = 0; at < m_bytes.size() && !m_full; at += RebuildStep)
        showMore(QByteArrayView(m_bytes).sliced(at, qMin(RebuildStep, m_bytes.size() - at)));
    update();
}

void TypingArea::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Active, QPalette::Base));
    painter.setPen(palette().color(QPalette::Active, QPalette::Text));
    for (const auto &layout : m_layouts)
        layout->draw(&painter, QPointF());
}

void TypingArea::resizeEvent(QResizeEvent *)
{
    rebuild();
}

void TypingArea::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        rebuild();
    QWidget::changeEvent(event);
}
