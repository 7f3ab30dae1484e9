/*
 * Answers accessibility queries about a typing area by decoding its stored bytes afresh whenever
 * text is asked for, so no copy here can go stale. Qt calls the factory with a class name and an
 * object; it makes an interface for a TypingArea and declines anything else. Clients then read the
 * text either as the widget's value or through the text interface that interface_cast() hands out.
 */
#include "mainwindow/typingareaaccessible.h"

#include "mainwindow/typingarea.h"

#include <QAccessibleWidget>

namespace {

class TypingAreaAccessible final : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit TypingAreaAccessible(TypingArea *area)
        : QAccessibleWidget(area, QAccessible::EditableText)
    {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The text interface is a second base class at its own address inside the object, so the
        // cast must happen here: a void pointer no longer carries the type needed to adjust it.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.focusable = false;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return area()->text();
        return QAccessibleWidget::text(t);
    }

    // QAccessibleTextInterface: a read-only text without selection or caret.
    void selection(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        const QString all = area()->text();
        if (startOffset < 0)
            startOffset = 0;
        // A negative or too large end means the end of the text: with 5 characters, (2, -1) gives
        // the last three.
        if (endOffset < 0 || endOffset > all.size())
            endOffset = int(all.size());
        return startOffset >= endOffset ? QString() : all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(area()->text().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    TypingArea *area() const { return static_cast<TypingArea *>(widget()); }
};

QAccessibleInterface *typingAreaFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("TypingArea") && object && object->isWidgetType())
        return new TypingAreaAccessible(static_cast<TypingArea *>(object));
    return nullptr;
}

} // namespace

void installTypingAreaAccessibility()
{
    // A static local is initialised only once, so constructing more typing areas registers no
    // further factories.
    static const bool installed = [] {
        QAccessible::installFactory(typingAreaFactory);
        return true;
    }();
    Q_UNUSED(installed);
}
