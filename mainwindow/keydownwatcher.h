#pragma once

#include <QObject>

#include <functional>

class QMenuBar;
class QWidget;

// Calls back once for every key-down the main window receives, including each auto-repeat,
// modifiers alone and keys that are shortcuts or menu mnemonics (which Qt never delivers as
// key presses). It watches the ShortcutOverride event that precedes every key-down on the
// window. Tab and Shift+Tab, and keys while the menu bar, a menu or a modal window has the
// keyboard, are left alone. The key itself always goes on to Qt's own handling. (While the
// baby lock holds, its own filter stands in front of this one and keeps every key.)
class KeyDownWatcher final : public QObject
{
    Q_OBJECT

public:
    // `onKeyDown` gets the key (a Qt::Key) and the text it types.
    KeyDownWatcher(QWidget *window, QMenuBar *menuBar,
                   std::function<void(int key, const QString &text)> onKeyDown);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    QMenuBar *m_menuBar;
    std::function<void(int, const QString &)> m_onKeyDown;
};
