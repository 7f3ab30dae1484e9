#pragma once

#include "app/fonts.h"
#include "app/forms.h"
#include "board/typingarea.h"
#include "board/unit1.h"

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
        forms = createForms(&error);
        if (!forms.Form1) {
            std::fprintf(stderr, "cannot start: %s\n", qPrintable(error));
            std::exit(1);
        }
        forms.Form1->show();
        QCoreApplication::processEvents();
    }

    void press()
    {
        QWindow *window = forms.Form1->windowHandle();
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

    qsizetype typedBytes() const { return forms.Form1->typingArea()->bytes().size(); }

    QTemporaryDir m_dir;
    Forms forms;
};
