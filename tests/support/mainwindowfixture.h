#pragma once

#include "app/programwindows.h"
#include "core/settingsstore.h"
#include "core/shiftjis.h"
#include "dialogs/aboutdialog.h"
#include "dialogs/settingsdialog.h"
#include "lock/babylock.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/playtimer.h"
#include "mainwindow/typingarea.h"
#include "support/files.h"
#include "support/keys.h"
#include "support/tempcwd.h"
#include "widgets/fonts.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

// Settles the dialog that the running handler opened, from inside its event loop.
inline void whenModal(QWidget *expected, std::function<void()> steps)
{
    QTimer::singleShot(0, expected, [expected, steps] {
        if (QTest::qWaitFor([&] { return QApplication::activeModalWidget() == expected; }))
            steps();
        if (expected->isVisible())
            static_cast<QDialog *>(expected)->reject();
    });
}

// The program's windows in a fresh current folder; the main window shown and active. Settings
// files can be laid out before the windows are created.
class Board final
{
public:
    // Boards of test programs that run side by side do not meet as locked copies.
    Board() { qputenv("XDG_RUNTIME_DIR", QFile::encodeName(cwd.path())); }

    // Copies the default sound clip in and starts the windows. Call it inside QVERIFY: false
    // (with the reason in the log) when they could not be started, so the test stops there.
    [[nodiscard]] bool start()
    {
        if (!QFile::copy(QStringLiteral(POMU_SOUND_WAV), QStringLiteral("sound.wav"))) {
            qWarning("the default sound clip could not be copied from %s", POMU_SOUND_WAV);
            return false;
        }
        registerFontSubstitutes();
        QString error;
        windows = createProgramWindows(&error);
        if (!windows.main) {
            qWarning("the windows could not be created: %s", qPrintable(error));
            return false;
        }
        main().show();
        return QTest::qWaitForWindowActive(&main());
    }

    MainWindow &main() { return *windows.main; }
    QWindow *window() { return main().windowHandle(); }
    // The main window's parts, found the way a parent's tools would find them: as its children.
    TypingArea &typingArea() { return part<TypingArea>(QStringLiteral("typingArea")); }
    PlayTimer &playTimer() { return part<PlayTimer>(); }
    BabyLock &babyLock() { return part<BabyLock>(); }
    QString typed() { return typingArea().text(); }
    QByteArray typedBytes() { return typingArea().bytes(); }
    QString title() { return main().findChild<QLabel *>(QStringLiteral("babyNameTitle"))->text(); }
    QMenuBar *menuBar() { return main().findChild<QMenuBar *>(QStringLiteral("mainMenu")); }
    void trigger(const char *action)
    {
        main().findChild<QAction *>(QString::fromLatin1(action))->trigger();
    }
    // Makes `sentence` the one the keys type next, from its start, the way a parent does: saved
    // as sentence 1 and chosen from the menu. An empty file reads as the setup hint, so an empty
    // sentence is given through the settings dialog instead. Call it inside QVERIFY.
    [[nodiscard]] bool useSentence(const QByteArray &sentence)
    {
        if (!sentence.isEmpty()) {
            if (!writeFile(sentence1File, sentence))
                return false;
            trigger("sentence1Action");
            return true;
        }
        auto *dialog = static_cast<QWidget *>(windows.settings);
        bool accepted = false;
        whenModal(dialog, [dialog, &accepted] {
            dialog->findChild<QPlainTextEdit *>(QStringLiteral("sentence1Box"))->clear();
            dialog->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
            accepted = !dialog->isVisible();
        });
        trigger("settingsAction");
        return accepted;
    }
    void press(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            keyDown(window(), Qt::Key_A, {}, QStringLiteral("a"));
    }

    TempCwd cwd;
    ProgramWindows windows;

private:
    // The one child of that kind (and name); a test that finds none or several stops at once.
    template <typename Part> Part &part(const QString &name = {})
    {
        const QList<Part *> found = main().findChildren<Part *>(name);
        if (found.size() != 1)
            qFatal("the main window has %d parts of the kind asked for", int(found.size()));
        return *found.first();
    }
};
