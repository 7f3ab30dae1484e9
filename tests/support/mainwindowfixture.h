#pragma once

#include "app/programwindows.h"
#include "core/settingsstore.h"
#include "core/shiftjis.h"
#include "dialogs/aboutdialog.h"
#include "dialogs/settingsdialog.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/typingarea.h"
#include "support/tempcwd.h"
#include "widgets/fonts.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QTest>
#include <QWindow>

// One key-down (and, unless it is an auto-repeat, its key-up) delivered to the window the way
// the platform delivers real keys, shortcut handling included.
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

inline void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

inline QByteArray readFile(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The program's windows in a fresh current folder holding the default sound clip; the main
// window shown and active. Settings files can be laid out before the windows are created.
class Board final
{
public:
    Board() { QVERIFY(QFile::copy(QStringLiteral(POMU_SOUND_WAV), QStringLiteral("sound.wav"))); }

    void start()
    {
        registerFontSubstitutes();
        QString error;
        windows = createProgramWindows(&error);
        QVERIFY2(windows.main, qPrintable(error));
        main().show();
        QVERIFY(QTest::qWaitForWindowActive(&main()));
    }

    MainWindow &main() { return *windows.main; }
    QWindow *window() { return main().windowHandle(); }
    QString typed() { return main().typingArea()->text(); }
    QByteArray typedBytes() { return main().typingArea()->bytes(); }
    QString title() { return main().findChild<QLabel *>(QStringLiteral("babyNameTitle"))->text(); }
    QMenuBar *menuBar() { return main().findChild<QMenuBar *>(QStringLiteral("mainMenu")); }
    void trigger(const char *action)
    {
        main().findChild<QAction *>(QString::fromLatin1(action))->trigger();
    }
    void press(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            keyDown(window(), Qt::Key_A, {}, QStringLiteral("a"));
    }

    TempCwd cwd;
    ProgramWindows windows;
};
