#pragma once

#include <QCoreApplication>
#include <QString>
#include <QTest>
#include <QWindow>

// One key-down delivered to the window the way the platform delivers real keys (through
// Qt Test's entry for them), shortcut handling and the application's event filters included.
inline void keyDown(QWindow *window, Qt::Key key, Qt::KeyboardModifiers modifiers = {},
                    const QString &text = {}, bool autoRepeat = false)
{
    qt_handleKeyEvent(window, QEvent::KeyPress, key, modifiers, text, autoRepeat);
    QCoreApplication::processEvents();
}

inline void keyUp(QWindow *window, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    qt_handleKeyEvent(window, QEvent::KeyRelease, key, modifiers);
    QCoreApplication::processEvents();
}

// A key pressed and let go before anything else happens: a press that closes the window (the
// last key of the unlock word on a screen cover) does not leave its release to a window gone.
inline void pressKey(QWindow *window, Qt::Key key, const QString &text = {})
{
    qt_handleKeyEvent(window, QEvent::KeyPress, key, {}, text);
    qt_handleKeyEvent(window, QEvent::KeyRelease, key, {}, text);
    QCoreApplication::processEvents();
}

// A lowercase word, a key a letter.
inline void typeWord(QWindow *window, const QString &word)
{
    for (const QChar letter : word)
        pressKey(window, Qt::Key(Qt::Key_A + (letter.unicode() - u'a')), QString(letter));
}
