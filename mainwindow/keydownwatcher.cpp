#include "mainwindow/keydownwatcher.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QWindow>

KeyDownWatcher::KeyDownWatcher(QWidget *window, QMenuBar *menuBar,
                               std::function<void(int key, const QString &text)> onKeyDown)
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
    // The menu bar has the keyboard while a menu is open, and in its keyboard mode (after Alt
    // alone, or Escape out of a menu), where it holds the focus and shows its active title.
    // A title under the mouse pointer is active too, but takes no keys.
    const bool menuHasKeyboard = QApplication::activePopupWidget() != nullptr ||
                                 (m_menuBar->hasFocus() && m_menuBar->activeAction() != nullptr);
    if (!focusNavigation && !menuHasKeyboard && QApplication::activeModalWidget() == nullptr)
        m_onKeyDown(key->key(), key->text());
    return false;
}
