#include "support/mainwindowfixture.h"

#include "core/preferences.h"
#include "mainwindow/spokenwords.h"
#include "sound/soundengine.h"
#include "sound/speechsetup.h"

#include <QDir>
#include <QSignalSpy>

namespace {

QAction *wordsAction(Board &board)
{
    return board.main().findChild<QAction *>(QStringLiteral("wordsAction"));
}

// The synthesiser and dictionary of this machine (built for Windows, beside the build tree's
// program), with the voice the build tree has.
SpeechSetup machineSetup()
{
    return findSpeechSetup(QStringLiteral(POMU_PROGRAM_FOLDER));
}

// Whether a phrase sounds at some moment within `wait`.
bool phraseHeard(Board &board, int wait)
{
    return QTest::qWaitFor(
        [&] {
            return board.main().sound().player().currentClip() == PlayerState::PhraseClip &&
                   board.main().sound().player().sounding();
        },
        wait);
}

} // namespace

class TestWords final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString reason = speechUnavailableReason(machineSetup());
        if (!reason.isEmpty())
            QSKIP(qPrintable(reason));
    }

    void itemGreyedWithTheReasonWhereNothingSpeaks()
    {
        Board board;
        QVERIFY(board.start());
        QAction *item = wordsAction(board);
        QVERIFY(item->isCheckable());
        QVERIFY(!item->isChecked());
        QCOMPARE(item->text(), QStringLiteral("ことば（&W）"));
        SpeechSetup setup = machineSetup();
        setup.dictionary = board.cwd.path();
        board.main().startWords(setup);
        QVERIFY(!item->isEnabled());
        QVERIFY2(item->toolTip().startsWith(QStringLiteral("読み上げの辞書")),
                 qPrintable(item->toolTip()));
        board.main().startWords(machineSetup());
        QVERIFY(item->isEnabled());
        QVERIFY(!item->toolTip().contains(QStringLiteral("見つかりません")));
        item->trigger();
        QVERIFY(readPreferences().values.words);
    }

    // The welcome sentence: the key that types おとうさん's ん plays its sound, then the phrase;
    // the keys before it do not. Off, the same key plays its sound alone.
    void phraseAfterItsLastKey_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("voice");
        QTest::newRow("on") << true << false;
        QTest::newRow("on, with the kana voice") << true << true;
        QTest::newRow("off") << false << false;
    }
    void phraseAfterItsLastKey()
    {
        QFETCH(bool, on);
        QFETCH(bool, voice);
        Board board;
        QVERIFY(board.start());
        board.main().startSound(QStringLiteral(POMU_VOICE_BANK));
        board.main().startWords(machineSetup());
        if (voice)
            board.trigger("voiceAction");
        if (on)
            board.trigger("wordsAction");
        QTRY_VERIFY_WITH_TIMEOUT(board.main().words().ready(), 10000);
        QTRY_VERIFY(board.main().sound().hasOutput());
        for (int key = 0; key < 4; ++key) {
            board.press();
            QVERIFY(!phraseHeard(board, 300));
        }
        board.press();
        QTRY_COMPARE(board.main().sound().player().currentClip() == SoundEngine::KeySound, !voice);
        QCOMPARE(phraseHeard(board, 2000), on);
        // A newer key cuts the phrase: its own sound plays at once.
        board.press();
        QTRY_VERIFY(board.main().sound().player().currentClip() != PlayerState::PhraseClip);
    }

    // The name when the lock starts, the goodbye when play is over; with the key sound off,
    // neither, and the output stays shut.
    void nameAndGoodbye_data()
    {
        QTest::addColumn<bool>("sound");
        QTest::newRow("sound on") << true;
        QTest::newRow("sound off") << false;
    }
    void nameAndGoodbye()
    {
        QFETCH(bool, sound);
        Board board;
        QVERIFY(writeFile(nameFile, sj(u"たろう")));
        if (!sound)
            QVERIFY(writeFile(preferencesFile, "[General]\nsound=false\n"));
        QVERIFY(board.start());
        board.main().startWords(machineSetup());
        board.trigger("wordsAction");
        QTRY_VERIFY_WITH_TIMEOUT(board.main().words().ready(), 10000);
        QVERIFY(board.main().lock());
        if (!sound) {
            QVERIFY(!phraseHeard(board, 1000));
            board.playTimer().setMinuteLength(std::chrono::milliseconds(20));
            board.trigger("playTime5Action");
            board.press();
            QVERIFY(!phraseHeard(board, 1000));
            QVERIFY(!board.main().sound().hasOutput());
            return;
        }
        QVERIFY(phraseHeard(board, 2000));
        QTRY_VERIFY_WITH_TIMEOUT(!board.main().sound().player().sounding(), 5000);
        board.playTimer().setMinuteLength(std::chrono::milliseconds(20));
        board.trigger("playTime5Action");
        board.press();
        QVERIFY(phraseHeard(board, 2000));
    }

    // A new sentence, and the item switched off, let the old phrases go; on again, they are
    // rendered anew.
    void keepsOnlyWhatIsWanted()
    {
        Board board;
        QVERIFY(board.start());
        board.main().startWords(machineSetup());
        board.trigger("wordsAction");
        QTRY_VERIFY_WITH_TIMEOUT(board.main().words().ready(), 10000);
        QVERIFY(board.useSentence(sj(u"いぬ、ねこ")));
        QVERIFY(!board.main().words().ready());
        QTRY_VERIFY_WITH_TIMEOUT(board.main().words().ready(), 10000);
        board.press(2);
        QVERIFY(phraseHeard(board, 2000));
        QTRY_VERIFY_WITH_TIMEOUT(!board.main().sound().player().sounding(), 5000);
        board.trigger("wordsAction");
        QVERIFY(board.main().words().ready());
        board.press(3);
        QVERIFY(!phraseHeard(board, 500));
    }
};

QTEST_MAIN(TestWords)
#include "tst_words.moc"
