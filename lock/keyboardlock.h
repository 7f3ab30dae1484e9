#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

// Keeps the desktop's own shortcuts (window switching, closing, launchers) away while the
// main window is locked, so that the keys reach the window instead. One implementation per
// platform, chosen at run time from the platform Qt runs on; where there is none (offscreen)
// the lock only keeps the window in front.
//
// Whatever a backend takes is tied to the program's connection to the display or to the
// process, so it ends with the program, however it ends.
class KeyboardLock : public QObject
{
    Q_OBJECT

public:
    static std::unique_ptr<KeyboardLock> create(QWidget *window);
    ~KeyboardLock() override;

    // Takes the keyboard, and takes it again whenever it was lost (another program or a
    // notification took the focus, the window was shown anew), until release().
    void engage();
    void release();
    bool isEngaged() const { return m_engaged; }
    // The program's windows that cover the other screens while locked. With none, the pointer
    // is kept inside the window where the platform can; with some, it may cross to them (a
    // press there still comes to the program), and a cover that got the keyboard keeps the
    // desktop's shortcuts away as the window does.
    void setCovers(const QList<QWidget *> &covers);

signals:
    // A key-down the platform kept before it reached the window (on Windows, every key while
    // locked, whatever window has the focus), with its Qt::Key and the text it types: it types,
    // as a key-down that reached the window does.
    void keyDownKept(int key, const QString &text);
    // False when the platform would not let the desktop's shortcuts be kept (the Windows hook
    // could not be installed); true when they are kept again after that.
    void holdingChanged(bool holding);

protected:
    explicit KeyboardLock(QWidget *window);
    QWidget *window() const { return m_window; }
    // The window and the covers.
    QList<QWidget *> windows() const;
    bool pointerConfined() const { return windows().size() == 1; }

    // Takes the keyboard if it is not held; called often while engaged.
    virtual void take() = 0;
    virtual void giveBack() = 0;

private:
    void retake();

    QWidget *m_window;
    QTimer m_retry;
    bool m_engaged = false;
    QList<QPointer<QWidget>> m_covers;
};

// The backend for the platform Qt runs on, chosen by the build's own file
// (keyboardlock_linux.cpp: X11 or Wayland; keyboardlock_windows.cpp); nullptr where there is none.
std::unique_ptr<KeyboardLock> createPlatformKeyboardLock(QWidget *window);
