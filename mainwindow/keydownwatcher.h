#pragma once

#include <QObject>

#include <functional>

class QMenuBar;
class QWidget;

// Calls back once for every key-down the main window receives, including each auto-repeat,
// modifiers alone and keys that are shortcuts or menu mnemonics (which Qt never delivers as
// key presses). It watches the ShortcutOverride event that precedes every key-down on the
// window. Tab and Shift+Tab, and keys while the menu bar, a menu or a modal window has the
// keyboard, are left alone. The key itself always goes on to Qt's own handling.
//
// While locked, every key-down is reported, Tab too, and no key goes on: no shortcut,
// mnemonic, menu or focus change can happen.
class KeyDownWatcher final : public QObject
{
    Q_OBJECT

public:
    // `onKeyDown` gets the key (a Qt::Key) and the text it types.
    KeyDownWatcher(QWidget *window, QMenuBar *menuBar,
                   std::function<void(int key, const QString &text)> onKeyDown);

    void setLocked(bool locked) { m_locked = locked; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool filterLocked(QObject *watched, QEvent *event);

    QWidget *m_window;
    QMenuBar *m_menuBar;
    std::function<void(int, const QString &)> m_onKeyDown;
    bool m_locked = false;
};
