#pragma once

#include <QObject>
#include <QTimer>

#include <memory>

class QWidget;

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
    // Where the platform can, the pointer is kept inside the window (the default). Not while
    // other screens are covered by the program's own windows: the pointer may cross to them,
    // and a press there still comes to the program.
    void confinePointer(bool confined);

signals:
    // A key-down the platform kept from the window (a Windows key, Alt+Tab): it types, as a
    // key-down that reached the window does.
    void keyDownKept();

protected:
    explicit KeyboardLock(QWidget *window);
    QWidget *window() const { return m_window; }
    bool pointerConfined() const { return m_pointerConfined; }

    // Takes the keyboard if it is not held; called often while engaged.
    virtual void take() = 0;
    virtual void giveBack() = 0;

private:
    void retake();

    QWidget *m_window;
    QTimer m_retry;
    bool m_engaged = false;
    bool m_pointerConfined = true;
};

// The backends; each returns nullptr where its platform is not the one Qt runs on.
std::unique_ptr<KeyboardLock> createX11KeyboardLock(QWidget *window);
std::unique_ptr<KeyboardLock> createWaylandKeyboardLock(QWidget *window);
std::unique_ptr<KeyboardLock> createWindowsKeyboardLock(QWidget *window);
