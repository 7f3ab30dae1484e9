#include "mainwindow/boardlayout.h"

#include "mainwindow/typingarea.h"

#include <QWidget>

#include <algorithm>

namespace {

// The height of screen that makes the locked board's texts three times their size on a
// 1920 x 1080 screen, where the board's own 425 would make them two and a half.
constexpr qreal LockedBoardHeight = 360;
// The unlock line grows more slowly than the baby's texts: on 1920 x 1080 it is twice its form
// size, large enough for a parent to read from a chair, small beside the typing.
constexpr qreal UnlockLineGrowth = 2.0 / 3.0;
// Above and below the locked unlock line, in the form's pixels.
constexpr int UnlockLineGap = 10;

qreal roleScale(BoardLayout::Role role, qreal scale)
{
    return role == BoardLayout::Role::UnlockLine ? std::max<qreal>(1, scale * UnlockLineGrowth)
                                                 : scale;
}

} // namespace

BoardLayout::BoardLayout(QWidget *board, QSize formSize) : QLayout(board), m_formSize(formSize)
{
    setContentsMargins(0, 0, 0, 0);
    // The window decides the board's size: the form's, or the whole screen.
    setSizeConstraint(QLayout::SetNoConstraint);
}

BoardLayout::~BoardLayout() = default;

void BoardLayout::addPart(QWidget *part, Role role)
{
    const QRect formPlace = part->geometry();
    addChildWidget(part);
    QFont font = part->font();
    const int basePixelSize = part->property("basePixelSize").toInt();
    if (basePixelSize > 0) {
        font.setPixelSize(basePixelSize);
        part->setFont(font);
    }
    m_parts.push_back(
        {std::make_unique<QWidgetItem>(part), role, formPlace, QFontInfo(font).pixelSize()});
    invalidate();
}

void BoardLayout::setArrangement(Arrangement arrangement)
{
    if (arrangement == m_arrangement)
        return;
    m_arrangement = arrangement;
    // Locked, the typing area turns its pages: a baby's play outlasts any screen.
    if (const Part *typing = part(Role::TypingArea)) {
        if (auto *area = qobject_cast<TypingArea *>(typing->item->widget()))
            area->setTurnsPages(arrangement == Arrangement::Locked);
    }
    invalidate();
    activate();
}

qreal BoardLayout::lockedScale(QSize size) const
{
    return std::max<qreal>(1, std::min(qreal(size.width()) / m_formSize.width(),
                                       qreal(size.height()) / LockedBoardHeight));
}

void BoardLayout::addItem(QLayoutItem *item)
{
    m_parts.push_back({std::unique_ptr<QLayoutItem>(item), std::nullopt, item->geometry(), 0});
}

QLayoutItem *BoardLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? m_parts[std::size_t(index)].item.get() : nullptr;
}

QLayoutItem *BoardLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem *item = m_parts[std::size_t(index)].item.release();
    m_parts.erase(m_parts.begin() + index);
    return item;
}

int BoardLayout::count() const
{
    return int(m_parts.size());
}

QSize BoardLayout::sizeHint() const
{
    return m_formSize;
}

QSize BoardLayout::minimumSize() const
{
    return {0, 0};
}

Qt::Orientations BoardLayout::expandingDirections() const
{
    return Qt::Horizontal | Qt::Vertical;
}

void BoardLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    if (m_arrangement == Arrangement::Locked) {
        applyScale(lockedScale(rect.size()));
        placeLocked(rect);
    } else {
        applyScale(1);
        placeAsTheForm(rect);
    }
}

const BoardLayout::Part *BoardLayout::part(Role role) const
{
    const auto found = std::find_if(m_parts.cbegin(), m_parts.cend(),
                                    [role](const Part &p) { return p.role == role; });
    return found != m_parts.cend() ? &*found : nullptr;
}

void BoardLayout::applyScale(qreal scale)
{
    m_scale = scale;
    for (const Part &p : m_parts) {
        QWidget *widget = p.item->widget();
        if (!p.role || widget == nullptr)
            continue;
        const int pixels = qRound(p.basePixelSize * roleScale(*p.role, scale));
        if (widget->font().pixelSize() == pixels)
            continue;
        QFont font = widget->font();
        font.setPixelSize(pixels);
        widget->setFont(font);
    }
}

void BoardLayout::placeAsTheForm(const QRect &board)
{
    for (const Part &p : m_parts) {
        if (!p.role)
            continue;
        QWidget *widget = p.item->widget();
        QRect place = p.formPlace.translated(board.topLeft());
        if (*p.role == Role::Title) {
            // The caption decides the width; past the board's edge it moves left instead.
            place.setWidth(std::max(place.width(), widget->sizeHint().width()));
            place.moveLeft(
                std::max(board.left(), std::min(place.left(), board.right() + 1 - place.width())));
        }
        widget->setGeometry(place);
    }
}

void BoardLayout::placeLocked(const QRect &board)
{
    const qreal scale = m_scale;
    const auto place = [](const Part *p, const QRect &rect) {
        if (p != nullptr)
            p->item->widget()->setGeometry(rect);
    };
    const Part *title = part(Role::Title);
    const Part *typing = part(Role::TypingArea);
    const Part *unlockLine = part(Role::UnlockLine);
    const Part *goodbye = part(Role::Goodbye);
    // The name at the top in the middle, as far from the top as the form has it, scaled.
    const QRect formTitle = title != nullptr ? title->formPlace : QRect();
    const int margin = qRound(formTitle.top() * scale);
    if (title != nullptr) {
        QSize size = title->item->widget()->sizeHint();
        size.setWidth(std::min(size.width(), board.width()));
        place(title,
              QRect(QPoint(board.left() + (board.width() - size.width()) / 2, board.top() + margin),
                    size));
    }
    // The unlock line across the bottom.
    int bottom = board.bottom() + 1;
    if (unlockLine != nullptr) {
        const qreal lineScale = roleScale(Role::UnlockLine, scale);
        const int height = qRound(unlockLine->formPlace.height() * lineScale);
        const int gap = qRound(UnlockLineGap * lineScale);
        place(unlockLine, QRect(board.left(), bottom - gap - height, board.width(), height));
        bottom -= 2 * gap + height;
    }
    // The typing area below the name, as far below it as in the form, down to the unlock line.
    if (typing != nullptr) {
        const int top =
            board.top() + margin + qRound((typing->formPlace.top() - formTitle.top()) * scale);
        place(typing, QRect(board.left() + margin, top, std::max(0, board.width() - 2 * margin),
                            std::max(0, bottom - top)));
    }
    if (goodbye != nullptr) {
        const int height = qRound(goodbye->formPlace.height() * scale);
        place(goodbye, QRect(board.left(), board.top() + (board.height() - height) / 2,
                             board.width(), height));
    }
}
