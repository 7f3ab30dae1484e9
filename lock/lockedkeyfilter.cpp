#include "lock/lockedkeyfilter.h"

#include <QCoreApplication>
#include <QKeyEvent>

LockedKeyFilter::LockedKeyFilter(std::function<void(int key, const QString &text)> onKeyDown,
                                 QObject *parent)
    : QObject(parent), m_onKeyDown(std::move(onKeyDown))
{}

void LockedKeyFilter::install()
{
    // The filter installed last is asked first: installing again puts this one in front.
    QCoreApplication::instance()->removeEventFilter(this);
    QCoreApplication::instance()->installEventFilter(this);
}

void LockedKeyFilter::remove()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool LockedKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Accepted, the key skips every shortcut and comes as a key press, which ends here. A
        // key-down reaches a window first, then the widget with the focus: counted once.
        if (watched->isWindowType()) {
            const auto *key = static_cast<QKeyEvent *>(event);
            m_onKeyDown(key->key(), key->text());
        }
        event->accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        event->accept();
        return true;
    // A click, a touchpad tap or a touch on any of the program's windows types as a key does,
    // and reaches nothing under it. A press reaches a window first, then the widget under it.
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
        if (watched->isWindowType())
            m_onKeyDown(Qt::Key_unknown, {});
        event->accept();
        return true;
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        event->accept();
        return true;
    default:
        return false;
    }
}
