/*
 * Checks the settings that are remembered between starts and the ways in which play stops: sound,
 * voice, big characters, play time and the lock. The tests trigger named menu actions on a started
 * Board and then look at check marks, the preferences, the sound player or the goodbye label. To
 * show that a choice was saved, they drop board.windows and build new windows in the same folder.
 * Where time runs out, the length of a minute is cut first, so that a play time ends within a
 * fraction of a second.
 */
#include "mainwindow/playtimer.h"
#include "support/mainwindowfixture.h"

#include "core/preferences.h"
#include "sound/soundengine.h"

#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// Searches all objects below the main window. A name that matches nothing gives null, and the
// callers use the result at once, so names must match exactly.
QAction *action(Board &board, const char *name)
{
    return board.main().findChild<QAction *>(QString::fromLatin1(name));
}

QLabel *goodbye(Board &board)
{
    return board.main().findChild<QLabel *>(QStringLiteral("goodbye"));
}

// Works for lower-case a to z only, because the key code is found by distance: u is 20 letters
// after a, and Key_A + 20 is Key_U.
void typeWord(Board &board, const QString &word)
{
    for (const QChar letter : word)
        keyDown(board.window(), Qt::Key(Qt::Key_A + (letter.unicode() - u'a')), {},
                QString(letter));
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

class TestPlaySettings final : public QObject
{
    Q_OBJECT

private slots:
    void settingsMenuOffersSoundVoiceAndPlayTime()
    {
        Board board;
        QVERIFY(board.start());
        QVERIFY(action(board, "soundAction")->isCheckable());
        QVERIFY(action(board, "soundAction")->isChecked());
        QCOMPARE(action(board, "soundAction")->text(), QStringLiteral("おと（&O）"));
        QVERIFY(!action(board, "voiceAction")->isChecked());
        QCOMPARE(action(board, "voiceAction")->text(), QStringLiteral("こえ（&Y）"));
        QVERIFY(action(board, "playTime0Action")->isChecked());
        QVERIFY(action(board, "bigCharacterAction")->isCheckable());
        QVERIFY(action(board, "bigCharacterAction")->isChecked());
        QCOMPARE(action(board, "bigCharacterAction")->text(), QStringLiteral("おおきなもじ（&B）"));
        auto *times = board.main().findChild<QMenu *>(QStringLiteral("playTimeMenu"));
        QCOMPARE(times->actions().size(), 5);
        // Nothing changed, nothing new written.
        QCOMPARE(filesIn(board.cwd.path()),
                 (QStringList{QStringLiteral("sound.wav"), QStringLiteral("text1.txt")}));
    }

    void choicesAreRememberedAcrossStarts()
    {
        Board board;
        QVERIFY(board.start());
        action(board, "soundAction")->trigger();
        action(board, "playTime15Action")->trigger();
        action(board, "bigCharacterAction")->trigger();
        QCOMPARE(readPreferences().values, (Preferences{false, false, 15, false}));
        // The old windows are gone before the new ones are made, so what the new ones show has to
        // come from the file.
        board.windows = {};
        QString error;
        board.windows = createProgramWindows(&error);
        QVERIFY(board.windows.main);
        QVERIFY(!action(board, "soundAction")->isChecked());
        QVERIFY(action(board, "playTime15Action")->isChecked());
        QVERIFY(!action(board, "bigCharacterAction")->isChecked());
        QCOMPARE(board.playTimer().minutes(), 15);
    }

    void aDamagedPreferencesFileGivesTheDefaults()
    {
        Board board;
        QFile file(preferencesFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The length is given because the data holds a zero byte, where a plain string would end:
        // 8 + 1 + 11 + 2 = 22. The section bracket is left open as well.
        file.write("[General\nsound=false\x00\xff", 22);
        file.close();
        QString reported;
        // Armed before start(), which does not return while the box is open. The wait inside
        // covers a box that opens after the timer fires; if none comes, the text stays empty and
        // the check below fails.
        QTimer::singleShot(0, qApp, [&reported] {
            (void)QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; });
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                reported = box->text();
                box->accept();
            }
        });
        QVERIFY(board.start());
        QVERIFY2(reported.contains(preferencesFile), qPrintable(reported));
        // On is the default, though the file says sound=false: that line of the damaged file is
        // not used.
        QVERIFY(action(board, "soundAction")->isChecked());
    }

    // Sound off: keys type, nothing sounds, and the output is never opened.
    void soundOffOpensNoOutput()
    {
        Board board;
        QVERIFY(board.start());
        action(board, "soundAction")->trigger();
        // The output may already be open from the first start, so the windows are built again with
        // sound saved as off.
        board.windows = {};
        QString error;
        board.windows = createProgramWindows(&error);
        board.main().show();
        QVERIFY(QTest::qWaitForWindowActive(&board.main()));
        board.press(3);
        // There is no event to wait for when nothing should happen, so a fixed time gives a late
        // output the chance to show.
        QTest::qWait(200);
        QCOMPARE(board.typed().size(), 3);
        QVERIFY(!board.main().sound().hasOutput());
        QCOMPARE(board.main().sound().player().positionFrames(), std::size_t(0));
    }

    // With the voice on, a key that types a kana reads it; a kanji plays the key sound.
    void voiceReadsTheKana()
    {
        Board board;
        QVERIFY(board.start());
        QVERIFY(!action(board, "voiceAction")->isEnabled());
        board.main().startSound(QStringLiteral(POMU_VOICE_BANK));
        QVERIFY(action(board, "voiceAction")->isEnabled());
        action(board, "voiceAction")->trigger();
        QTRY_VERIFY(board.main().sound().hasOutput());
        // One kana and one kanji: the first press must leave the key sound for a voice clip, the
        // second must come back to it.
        QVERIFY(board.useSentence(sj(u"お漢")));
        board.press();
        QTRY_VERIFY(board.main().sound().player().currentClip() != SoundEngine::KeySound);
        board.press();
        QTRY_COMPARE(board.main().sound().player().currentClip(), SoundEngine::KeySound);
        QCOMPARE(readPreferences().values.voice, true);
    }

    void aMissingVoiceBankGreysTheItem()
    {
        Board board;
        QVERIFY(board.start());
        // The folder has no such file. The item is greyed out with the file named in its tooltip,
        // and keys keep their usual sound.
        board.main().startSound(board.cwd.filePath(QStringLiteral("kana.bank")));
        QVERIFY(!action(board, "voiceAction")->isEnabled());
        QVERIFY(action(board, "voiceAction")->toolTip().contains(QStringLiteral("kana.bank")));
        board.press();
        QTRY_VERIFY(board.main().sound().player().positionFrames() > 0);
    }

    // The play time counts from the first key; when it is up the window says goodbye with the
    // baby's name and keys no longer type or sound, until a parent clears the board. A name
    // that has its honorific already gets no second one.
    void playEndsGentlyAndClearingStartsItAgain_data()
    {
        QTest::addColumn<QString>("name"); // empty: no name saved
        QTest::addColumn<QString>("goodbyeText");
        QTest::newRow("the default name") << QString() << QStringLiteral("ぽむちゃん、またね");
        QTest::newRow("with its honorific")
            << QStringLiteral("ゆいちゃん") << QStringLiteral("ゆいちゃん、またね");
    }
    void playEndsGentlyAndClearingStartsItAgain()
    {
        QFETCH(QString, name);
        QFETCH(QString, goodbyeText);
        Board board;
        if (!name.isEmpty())
            QVERIFY(writeFile(nameFile, sjis::encode(name).bytes));
        QVERIFY(board.start());
        board.playTimer().setMinuteLength(20ms);
        action(board, "playTime5Action")->trigger();
        // At 20 ms a minute, five minutes are 100 ms, so this waits three times the play time with
        // no key pressed. The label staying hidden shows that choosing a time does not start the
        // clock.
        QTest::qWait(300);
        QVERIFY(!goodbye(board)->isVisible());
        board.press();
        QTRY_VERIFY(goodbye(board)->isVisible());
        QCOMPARE(goodbye(board)->text(), goodbyeText);
        const QString typed = board.typed();
        board.press(3);
        QCOMPARE(board.typed(), typed);
        board.trigger("clearAction");
        QVERIFY(!goodbye(board)->isVisible());
        board.press();
        // One character in all: clearing emptied the board as well as ending the goodbye.
        QCOMPARE(board.typed().size(), 1);
    }

    // Locked, the time counts from the lock; once it is up the keys stay kept, and the unlock
    // word still ends the lock and starts play again.
    void lockedPlayEndsAndUnlockStartsItAgain()
    {
        Board board;
        QVERIFY(board.start());
        board.playTimer().setMinuteLength(20ms);
        action(board, "playTime5Action")->trigger();
        board.trigger("lockAction");
        QTRY_VERIFY(goodbye(board)->isVisible());
        const QString typed = board.typed();
        board.press(2);
        QCOMPARE(board.typed(), typed);
        QVERIFY(board.main().isLocked());
        typeWord(board, QStringLiteral("unlock"));
        QVERIFY(!board.main().isLocked());
        QVERIFY(!goodbye(board)->isVisible());
        board.press();
        // The six letters of the unlock word add nothing to the text; just the press after it
        // does.
        QCOMPARE(board.typed().size(), typed.size() + 1);
    }

    // Locked on a large screen, the typed text is at least three times its usual size and
    // still fits the screen; unlocked, the board is as it was, the name in its own font.
    void lockedBoardGrowsWithTheScreen()
    {
        Board board;
        QVERIFY(board.start());
        TypingArea *area = &board.typingArea();
        auto *title = board.main().findChild<QLabel *>(QStringLiteral("babyNameTitle"));
        const QRect unlockedArea = area->geometry();
        const QRect unlockedTitle = title->geometry();
        const QFont unlockedTitleFont = title->font();
        // QFontInfo gives the pixel size really in use, whereas QFont's own pixelSize() is -1 when
        // the size was set in points.
        const int unlockedFont = QFontInfo(area->font()).pixelSize();
        board.trigger("lockAction");
        board.main().setGeometry(0, 0, 1920, 1080);
        QTRY_COMPARE(board.main().size(), QSize(1920, 1080));
        QVERIFY2(QFontInfo(area->font()).pixelSize() >= 3 * unlockedFont,
                 qPrintable(QString::number(QFontInfo(area->font()).pixelSize())));
        const QRect screen = board.main().rect();
        QVERIFY(screen.contains(area->geometry()));
        QVERIFY(screen.contains(title->geometry()));
        QVERIFY(title->width() >= title->sizeHint().width());
        QVERIFY(title->geometry().bottom() < area->geometry().top());
        board.press(40);
        QVERIFY(!area->isFull());
        typeWord(board, QStringLiteral("unlock"));
        // Leaving the lock resizes the window through the window system, so the first comparison
        // is retried; the others follow once it holds.
        QTRY_COMPARE(area->geometry(), unlockedArea);
        QCOMPARE(QFontInfo(area->font()).pixelSize(), unlockedFont);
        QCOMPARE(title->geometry(), unlockedTitle);
        QCOMPARE(title->font(), unlockedTitleFont);
    }
};

QTEST_MAIN(TestPlaySettings)
#include "tst_playsettings.moc"
