#include "widgets/bigcharacter.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <utility>

using namespace std::chrono_literals;

namespace {

// How long the character stays big, so a baby can look at it, and how long it takes to glide
// into its place.
constexpr auto HoldTime = 500ms;
constexpr auto GlideTime = 400ms;
// The font size of a big character, in parts of its screen's height: a kana's ink is then
// about half of it.
constexpr qreal SizeOfScreen = 0.6;
// Where it ends when it has no place in the text: this much of its size, where it stands.
constexpr qreal ShrunkInPlace = 0.15;
// The part of the glide over which it fades, at its end: it lands on the small character
// that is already there.
constexpr qreal FadeFrom = 0.6;
// Room around the ink for the smoothing of its edges.
constexpr int GlyphMargin = 2;

struct Glyph final
{
    QPixmap pixmap;
    // The ink's box, in the font's coordinates (the baseline's left end at 0, 0).
    QRectF ink;
};

Glyph drawGlyph(const QString &text, QFont font, int pixelSize, const QColor &colour, qreal dpr)
{
    font.setPixelSize(pixelSize);
    const QFontMetricsF metrics(font);
    Glyph glyph;
    // In whole pixels, so that the big frame, drawn at the pixmap's own size, is a plain copy
    // rather than a smooth rescaling of the whole glyph.
    glyph.ink = metrics.tightBoundingRect(text)
                    .adjusted(-GlyphMargin, -GlyphMargin, GlyphMargin, GlyphMargin)
                    .toAlignedRect();
    if (glyph.ink.isEmpty())
        return glyph;
    glyph.pixmap = QPixmap((glyph.ink.size() * dpr).toSize());
    glyph.pixmap.setDevicePixelRatio(dpr);
    glyph.pixmap.fill(Qt::transparent);
    QPainter painter(&glyph.pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(-glyph.ink.topLeft(), text);
    return glyph;
}

// The font size of the big character on `window`. The screen's height, not the window's: a
// window that has just locked may not fill it yet.
int glyphSizeOn(const QWidget *window)
{
    return qMax(1, qRound(window->screen()->geometry().height() * SizeOfScreen));
}

// Posted after the key's repaints, which Qt posts at low priority too, so it comes after them.
const QEvent::Type DrawAheadEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

QRectF lerp(const QRectF &from, const QRectF &to, qreal t)
{
    return {from.x() + (to.x() - from.x()) * t, from.y() + (to.y() - from.y()) * t,
            from.width() + (to.width() - from.width()) * t,
            from.height() + (to.height() - from.height()) * t};
}

} // namespace

// One big character on one window. The widget is only as large as the character where it is
// now, and moves and shrinks with it: Qt repaints what it covered and what it covers, and
// nothing else of the window. Its glyph is drawn once per character; a frame only scales it.
class BigCharacterView final : public QWidget
{
public:
    explicit BigCharacterView(QWidget *window) : QWidget(window)
    {
        setObjectName(QStringLiteral("bigCharacter"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
        m_hold = new QTimer(this);
        m_hold->setSingleShot(true);
        m_hold->setInterval(HoldTime);
        connect(m_hold, &QTimer::timeout, this, [this] { m_glide->start(); });
        m_glide = new QVariantAnimation(this);
        m_glide->setDuration(int(GlideTime.count()));
        m_glide->setStartValue(0.0);
        m_glide->setEndValue(1.0);
        m_glide->setEasingCurve(QEasingCurve::InOutCubic);
        connect(m_glide, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &value) { glideTo(value.toReal()); });
        connect(m_glide, &QVariantAnimation::finished, this, &BigCharacterView::stop);
    }

    // The glyph was drawn at `pixelSize`; `centre` and `landing` are in the window's
    // coordinates.
    void showCharacter(Glyph glyph, qreal pixelSize, QPointF centre,
                       const BigCharacterLanding &landing)
    {
        m_hold->stop();
        m_glide->stop();
        m_glyph = std::move(glyph);
        if (m_glyph.pixmap.isNull()) {
            stop();
            return;
        }
        m_pixelSize = pixelSize;
        setPlace(centre, landing);
        m_opacity = 1;
        placeAt(m_big);
        raise();
        show();
        m_hold->start();
    }

    // A character still big moves there at once; one that glides goes on to its new landing.
    void movePlace(QPointF centre, const BigCharacterLanding &landing)
    {
        if (m_glyph.pixmap.isNull())
            return;
        setPlace(centre, landing);
        if (m_hold->isActive())
            placeAt(m_big);
    }

    void stop()
    {
        m_hold->stop();
        m_glide->stop();
        m_glyph = {};
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_glyph.pixmap.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(m_opacity);
        painter.drawPixmap(m_now.translated(-pos()), m_glyph.pixmap,
                           QRectF(QPointF(), m_glyph.pixmap.size()));
    }

private:
    void setPlace(QPointF centre, const BigCharacterLanding &landing)
    {
        m_big = QRectF(QPointF(), m_glyph.ink.size());
        m_big.moveCenter(centre);
        // On whole pixels too, for the same plain copy.
        m_big.moveTopLeft(m_big.topLeft().toPoint());
        if (landing.pixelSize > 0) {
            const qreal factor = landing.pixelSize / m_pixelSize;
            m_landing = QRectF(landing.baseline + m_glyph.ink.topLeft() * factor,
                               m_glyph.ink.size() * factor);
        } else {
            m_landing = QRectF(QPointF(), m_glyph.ink.size() * ShrunkInPlace);
            m_landing.moveCenter(centre);
        }
    }

    void glideTo(qreal progress)
    {
        m_opacity = progress < FadeFrom ? 1 : 1 - (progress - FadeFrom) / (1 - FadeFrom);
        placeAt(lerp(m_big, m_landing, progress));
    }

    void placeAt(const QRectF &place)
    {
        m_now = place;
        // Whole pixels around the exact place, which the painting keeps.
        const QRect around = place.toAlignedRect();
        if (around != geometry())
            setGeometry(around);
        else
            update();
    }

    QTimer *m_hold = nullptr;
    QVariantAnimation *m_glide = nullptr;
    Glyph m_glyph;
    qreal m_pixelSize = 1;
    QRectF m_big;
    QRectF m_landing;
    QRectF m_now;
    qreal m_opacity = 1;
};

struct BigCharacterShow::Ahead final
{
    struct Drawn final
    {
        int pixelSize;
        qreal ratio;
        Glyph glyph;
    };

    // What to draw once the key's frames are out, in m_nextColour, for each window's screen.
    QString toDraw;
    QFont toDrawFont;
    QList<QPointer<QWidget>> windows;
    // What has been drawn ahead.
    QString text;
    QFont font;
    QList<Drawn> glyphs;

    const Glyph *find(const QString &wanted, const QFont &wantedFont, int pixelSize,
                      qreal ratio) const
    {
        if (wanted != text || wantedFont != font)
            return nullptr;
        for (const Drawn &drawn : glyphs) {
            if (drawn.pixelSize == pixelSize && drawn.ratio == ratio)
                return &drawn.glyph;
        }
        return nullptr;
    }
};

BigCharacterShow::BigCharacterShow(QWidget *board)
    : QObject(board), m_board(board), m_colours(QRandomGenerator::global()->generate()),
      m_nextColour(m_colours.next()), m_ahead(std::make_unique<Ahead>())
{}

BigCharacterShow::~BigCharacterShow() = default;

BigCharacterView *BigCharacterShow::viewOn(QWidget *window)
{
    for (const QPointer<BigCharacterView> &view : std::as_const(m_views)) {
        if (view && view->parentWidget() == window)
            return view;
    }
    // Made on the window the first time it shows a character; it goes with the window (a
    // screen's cover goes when the lock ends or its screen is unplugged).
    auto *view = new BigCharacterView(window);
    m_views.removeIf([](const QPointer<BigCharacterView> &gone) { return gone.isNull(); });
    m_views.append(view);
    return view;
}

void BigCharacterShow::show(const QString &text, const QFont &font, QPointF centre,
                            const BigCharacterLanding &landing, const QList<QWidget *> &covers,
                            const QString &nextText)
{
    const QColor colour = QColor::fromRgb(m_nextColour);
    m_nextColour = m_colours.next();
    // What was drawn ahead is in this key's colour: used now or never.
    const Ahead drawnAhead = std::exchange(*m_ahead, {});
    // One glyph for every window of the same height and pixel ratio, which is the usual case.
    Glyph glyph;
    int glyphSize = 0;
    qreal glyphRatio = 0;
    const auto showOn = [&](QWidget *window, QPointF at, const BigCharacterLanding &end) {
        const int pixelSize = glyphSizeOn(window);
        const qreal ratio = window->devicePixelRatioF();
        if (pixelSize != glyphSize || ratio != glyphRatio) {
            const Glyph *ready = drawnAhead.find(text, font, pixelSize, ratio);
            glyph = ready != nullptr ? *ready : drawGlyph(text, font, pixelSize, colour, ratio);
            glyphSize = pixelSize;
            glyphRatio = ratio;
        }
        viewOn(window)->showCharacter(glyph, pixelSize, at, end);
    };
    showOn(m_board, centre, landing);
    for (QWidget *cover : covers)
        showOn(cover, QRectF(cover->rect()).center(), {});

    if (nextText.isEmpty())
        return;
    m_ahead->toDraw = nextText;
    m_ahead->toDrawFont = font;
    m_ahead->windows = {m_board};
    for (QWidget *cover : covers)
        m_ahead->windows.append(cover);
    // One at a time: mashed keys draw ahead only for the newest.
    if (!std::exchange(m_drawAheadPosted, true))
        QCoreApplication::postEvent(this, new QEvent(DrawAheadEvent), Qt::LowEventPriority);
}

void BigCharacterShow::customEvent(QEvent *event)
{
    if (event->type() == DrawAheadEvent)
        drawAhead();
}

void BigCharacterShow::drawAhead()
{
    m_drawAheadPosted = false;
    if (m_ahead->toDraw.isEmpty())
        return;
    Ahead &ahead = *m_ahead;
    ahead.text = std::exchange(ahead.toDraw, {});
    ahead.font = ahead.toDrawFont;
    ahead.glyphs.clear();
    const QColor colour = QColor::fromRgb(m_nextColour);
    for (const QPointer<QWidget> &window : std::as_const(ahead.windows)) {
        if (window.isNull())
            continue;
        const int pixelSize = glyphSizeOn(window);
        const qreal ratio = window->devicePixelRatioF();
        if (ahead.find(ahead.text, ahead.font, pixelSize, ratio) == nullptr)
            ahead.glyphs.append(
                {pixelSize, ratio, drawGlyph(ahead.text, ahead.font, pixelSize, colour, ratio)});
    }
    ahead.windows.clear();
}

void BigCharacterShow::movePlace(QPointF centre, const BigCharacterLanding &landing)
{
    for (const QPointer<BigCharacterView> &view : std::as_const(m_views)) {
        if (view && view->parentWidget() == m_board)
            view->movePlace(centre, landing);
    }
}

void BigCharacterShow::stop()
{
    // A draw still posted finds nothing to do.
    *m_ahead = {};
    for (const QPointer<BigCharacterView> &view : std::as_const(m_views)) {
        if (view)
            view->stop();
    }
}
