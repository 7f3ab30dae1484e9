#include "board/keydownwatcher.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QWindow>

KeyDownWatcher::KeyDownWatcher(QWidget *window, QMenuBar *menuBar, std::function<void()> onKeyDown)
    : QObject(window), m_window(window), m_menuBar(menuBar), m_onKeyDown(std::move(onKeyDown))
{
    qApp->installEventFilter(this);
}

bool KeyDownWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride || watched != m_window->windowHandle())
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool focusNavigation = (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
                                 !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    // Not hasFocus(): the menu bar keeps the focus after a command chosen by keyboard, because
    // nothing else in the window can take it.
    const bool menuHasKeyboard =
        m_menuBar->activeAction() != nullptr || QApplication::activePopupWidget() != nullptr;
    if (!focusNavigation && !menuHasKeyboard && QApplication::activeModalWidget() == nullptr)
        m_onKeyDown();
    return false;
}
