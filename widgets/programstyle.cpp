/*
 * Wraps a fresh copy of the current style in a proxy that answers requests for the two toolbar
 * extension icons with a placeholder engine. Painting, pixmap and size requests to that engine go
 * through icon(), which fetches the real icon from the base style once and keeps it.
 */
#include "widgets/programstyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>

#include <optional>

namespace {

// An icon of the style's own, read from its images on first use.
class DeferredStandardIcon final : public QIconEngine
{
public:
    DeferredStandardIcon(QStyle *style, QStyle::StandardPixmap which)
        : m_style(style), m_which(which)
    {}

    // A clone starts unloaded and fetches the icon again when needed.
    QIconEngine *clone() const override { return new DeferredStandardIcon(m_style, m_which); }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }

    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }

    QString key() const override { return QStringLiteral("pomupochi.deferred"); }

private:
    const QIcon &icon()
    {
        // An empty icon also counts as loaded, so a style already gone is not asked again.
        if (!m_icon)
            m_icon = m_style ? m_style->standardIcon(m_which) : QIcon();
        return *m_icon;
    }

    // Becomes null when the style is destroyed, since an icon can outlive it.
    QPointer<QStyle> m_style;
    QStyle::StandardPixmap m_which;
    std::optional<QIcon> m_icon;
};

class ProgramStyle final : public QProxyStyle
{
public:
    explicit ProgramStyle(QStyle *base) : QProxyStyle(base) {}

    QIcon standardIcon(StandardPixmap which, const QStyleOption *option,
                       const QWidget *widget) const override
    {
        // The engine gets the base style, not this proxy, which would answer with another deferred
        // icon without end.
        if (which == SP_ToolBarHorizontalExtensionButton ||
            which == SP_ToolBarVerticalExtensionButton)
            return QIcon(new DeferredStandardIcon(baseStyle(), which));
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

} // namespace

void installProgramStyle()
{
    // A copy of the style the desktop or the user chose, owned by the proxy: the application
    // deletes the style it made itself when another takes its place.
    QStyle *base = QStyleFactory::create(QApplication::style()->name());
    // With no copy to wrap, the application keeps its current style.
    if (base == nullptr)
        return;
    QApplication::setStyle(new ProgramStyle(base));
}
