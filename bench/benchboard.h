#pragma once

#include "app/programwindows.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/typingarea.h"
#include "widgets/fonts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

// Call before the QApplication exists. The audio driver can still be chosen from outside.
inline void useOffscreenWindowsAndQuietAudio()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
}

// The real program's windows, offscreen, in a temporary folder with the default clip, and key
// presses delivered as the platform delivers them.
class BenchBoard final
{
public:
    BenchBoard()
    {
        QDir::setCurrent(m_dir.path());
        QFile::copy(QStringLiteral(POMU_SOUND_WAV), QStringLiteral("sound.wav"));
        registerFontSubstitutes();
        QString error;
        windows = createProgramWindows(&error);
        if (!windows.main) {
            std::fprintf(stderr, "cannot start: %s\n", qPrintable(error));
            std::exit(1);
        }
        windows.main->show();
        QCoreApplication::processEvents();
    }

    void press()
    {
        QWindow *window = windows.main->windowHandle();
        qt_handleKeyEvent(window, QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"),
                          true);
        QCoreApplication::processEvents();
    }

    // Mean time per press over `count` presses, in microseconds.
    double timePresses(int count)
    {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < count; ++i)
            press();
        return double(timer.nsecsElapsed()) / 1000.0 / count;
    }

    TypingArea &typingArea() const
    {
        return *windows.main->findChild<TypingArea *>(QStringLiteral("typingArea"));
    }
    qsizetype typedBytes() const { return typingArea().bytes().size(); }

    QTemporaryDir m_dir;
    ProgramWindows windows;
};
