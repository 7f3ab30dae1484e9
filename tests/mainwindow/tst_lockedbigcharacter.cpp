#include "support/mainwindowfixture.h"

#include "core/preferences.h"
#include "mainwindow/playtimer.h"

#include <QAbstractAnimation>
#include <QPaintEvent>
#include <QPointer>

using namespace std::chrono_literals;

namespace {

// The big characters showing on any of the program's windows.
QList<QWidget *> bigCharacters()
{
    QList<QWidget *> showing;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        for (QWidget *view : window->findChildren<QWidget *>(QStringLiteral("bigCharacter"))) {
            if (view->isVisible())
                showing.append(view);
        }
    }
    return showing;
}

QWidget *centralWidget(Board &board)
{
    return board.main().findChild<QWidget *>(QStringLiteral("centralwidget"));
}

// Whether a timer or an animation of any big character, showing or not, still runs.
bool anythingRuns()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        for (QWidget *view : window->findChildren<QWidget *>(QStringLiteral("bigCharacter"))) {
            for (const QTimer *timer : view->findChildren<QTimer *>()) {
                if (timer->isActive())
                    return true;
            }
            for (const QAbstractAnimation *animation : view->findChildren<QAbstractAnimation *>()) {
                if (animation->state() != QAbstractAnimation::Stopped)
                    return true;
            }
        }
    }
    return false;
}

bool isFullScreen(Board &board)
{
    return board.main().size() == board.main().screen()->size();
}

// Every place a widget takes, in its parent's coordinates, and every rectangle repainted of
// the widgets it watches.
class PlaceRecorder final : public QObject
{
public:
    QList<QRect> places;
    QList<QRect> repainted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            places.append(static_cast<QWidget *>(watched)->geometry());
        else if (event->type() == QEvent::Paint)
            repainted.append(static_cast<QPaintEvent *>(event)->rect());
        return false;
    }
};

} // namespace

class TestLockedBigCharacter final : public QObject
{
    Q_OBJECT

private slots:
    // Locked, a key shows its character big over the typing area at once; it then lands where
    // the small one is, and nothing is left showing or counting time.
    void aLockedKeyShowsItBigThenItLands()
    {
        Board board;
        QVERIFY(board.start());
        board.trigger("lockAction");
        QTRY_COMPARE(board.main().size(), board.main().screen()->size());
        // The locked board's own first painting is done.
        QTest::qWait(50);
        TypingArea *area = &board.typingArea();
        PlaceRecorder recorder;
        area->installEventFilter(&recorder);
        board.press();
        const QList<QWidget *> showing = bigCharacters();
        QCOMPARE(showing.size(), 1);
        QPointer<QWidget> view = showing.first();
        QWidget *board_ = centralWidget(board);
        QCOMPARE(view->parentWidget(), board_);
        QVERIFY2(view->height() >= 0.4 * board_->height(),
                 qPrintable(QStringLiteral("%1 of %2").arg(view->height()).arg(board_->height())));
        const QPoint areaCentre = area->geometry().center();
        QVERIFY((view->geometry().center() - areaCentre).manhattanLength() < 10);

        view->installEventFilter(&recorder);
        QTRY_VERIFY_WITH_TIMEOUT(bigCharacters().isEmpty(), 3000);
        // Each frame repaints what the character covered and covers, never the whole board.
        QVERIFY(recorder.repainted.size() > 5);
        for (const QRect &rect : std::as_const(recorder.repainted))
            QVERIFY2(rect.width() * rect.height() < area->width() * area->height() / 2,
                     qPrintable(QStringLiteral("%1x%2").arg(rect.width()).arg(rect.height())));
        QVERIFY(view);
        QVERIFY(view->findChildren<QTimer *>().size() > 0);
        for (const QTimer *timer : view->findChildren<QTimer *>())
            QVERIFY(!timer->isActive());
        // The last place is the small character's, where the first character of the text is.
        QVERIFY(!recorder.places.isEmpty());
        const QRect last = recorder.places.last();
        const int small = QFontInfo(area->font()).pixelSize();
        const QPoint start = area->mapTo(board_, QPoint(0, 0));
        QVERIFY2(last.height() <= small && last.left() >= start.x() &&
                     last.left() <= start.x() + small && last.top() >= start.y() &&
                     last.bottom() <= start.y() + 2 * small,
                 qPrintable(QStringLiteral("landed at %1,%2 %3x%4, the text starts at %5,%6")
                                .arg(last.x())
                                .arg(last.y())
                                .arg(last.width())
                                .arg(last.height())
                                .arg(start.x())
                                .arg(start.y())));
        QCOMPARE(board.typed(), sjis::decode(welcomeSentence()).left(1));
    }

    // A newer key cuts the character that is still moving: one big character at a time, never
    // a pile of them, and nothing left once the keys stop.
    void mashedKeysShowOneAtATime()
    {
        Board board;
        QVERIFY(board.start());
        board.trigger("lockAction");
        for (int i = 0; i < 30; ++i) {
            board.press();
            QCOMPARE(bigCharacters().size(), 1);
            QTest::qWait(5);
        }
        QCOMPARE(
            centralWidget(board)->findChildren<QWidget *>(QStringLiteral("bigCharacter")).size(),
            1);
        QTRY_VERIFY_WITH_TIMEOUT(bigCharacters().isEmpty(), 3000);
    }

    void blanksShowNothingBig_data()
    {
        QTest::addColumn<QByteArray>("sentence");
        QTest::newRow("ASCII spaces") << QByteArray("  ");
        QTest::newRow("full-width space") << QByteArray("\x81\x40");
        QTest::newRow("CR LF") << QByteArray("\r\n");
        QTest::newRow("LF") << QByteArray("\n\n");
        QTest::newRow("empty sentence: empty chunks") << QByteArray();
    }
    void blanksShowNothingBig()
    {
        QFETCH(QByteArray, sentence);
        Board board;
        QVERIFY(board.start());
        QVERIFY(board.useSentence(sentence));
        board.trigger("lockAction");
        board.press(3);
        QVERIFY(bigCharacters().isEmpty());
        QCOMPARE(board.typedBytes(), sentence.repeated(3));
    }

    // A kana split over two keys (a half-width letter before it shifts the steps) shows once
    // it is whole.
    void aCharacterSplitOverTwoKeysShowsWhole()
    {
        Board board;
        QVERIFY(board.start());
        QVERIFY(board.useSentence(QByteArray(" \x82\xa0")));
        board.trigger("lockAction");
        board.press();
        QVERIFY(bigCharacters().isEmpty());
        board.press();
        QCOMPARE(bigCharacters().size(), 1);
    }

    // Between keys the next character is drawn ahead; the key then shows that character, as
    // large as a first key, for which nothing was drawn ahead, shows it.
    //
    // Keys typed before the lock count too: a lock between a character's two bytes shows the
    // character, not its second byte alone.
    void theNextKeyShowsItsOwnCharacter_data()
    {
        QTest::addColumn<QByteArray>("sentence");
        QTest::addColumn<int>("unlockedKeys");
        QTest::addColumn<QByteArray>("second");
        QTest::newRow("kana after kana") << sj(u"あい") << 0 << sj(u"い");
        QTest::newRow("kana after a letter, split over the keys")
            << QByteArray("A\x82\xa0") << 0 << sj(u"あ");
        QTest::newRow("letter after kana") << sj(u"あW") << 0 << QByteArray("W");
        QTest::newRow("a lock after an odd number of unlocked keys")
            << sj(u"Aうい") << 1 << sj(u"う");
        QTest::newRow("a lock after three unlocked keys") << sj(u"Aあいうえお") << 3 << sj(u"う");
    }
    void theNextKeyShowsItsOwnCharacter()
    {
        QFETCH(QByteArray, sentence);
        QFETCH(int, unlockedKeys);
        QFETCH(QByteArray, second);
        const auto shownAfter = [](const QByteArray &typed, int unlocked, int locked) {
            Board board;
            if (!board.start() || !board.useSentence(typed))
                return QRect();
            board.press(unlocked);
            board.trigger("lockAction");
            if (!QTest::qWaitFor([&board] { return isFullScreen(board); }))
                return QRect();
            board.press(locked);
            const QList<QWidget *> showing = bigCharacters();
            return showing.size() == 1 ? showing.first()->geometry() : QRect();
        };
        const QRect alone = shownAfter(second, 0, 1);
        QVERIFY(alone.isValid());
        QCOMPARE(shownAfter(sentence, unlockedKeys, unlockedKeys > 0 ? 1 : 2), alone);
    }

    // A key while the last character glides takes its place and stays big for its moment,
    // whatever the glide had left to do.
    void aKeyMidGlideStaysBig()
    {
        Board board;
        QVERIFY(board.start());
        board.trigger("lockAction");
        QTRY_VERIFY(isFullScreen(board));
        board.press();
        QCOMPARE(bigCharacters().size(), 1);
        QWidget *view = bigCharacters().first();
        const QRect big = view->geometry();
        QTRY_VERIFY_WITH_TIMEOUT(view->geometry() != big, 2000);
        board.press();
        const QRect next = view->geometry();
        QTest::qWait(150);
        QVERIFY(view->isVisible());
        QCOMPARE(view->geometry(), next);
        QVERIFY((next.center() - big.center()).manhattanLength() < 10);
    }

    // A key that comes while the window is still on its way to full screen shows on the
    // full-screen board, as large as any other, in the middle of the typing area and whole.
    void aKeyBeforeTheWindowIsFullScreen()
    {
        Board board;
        QVERIFY(board.start());
        board.trigger("lockAction");
        // Windows resizes the window within the call that makes it full screen.
        if (isFullScreen(board))
            QSKIP("the window went full screen at once, so no key can come on its way there");
        board.press();
        QTRY_VERIFY(isFullScreen(board));
        QCoreApplication::processEvents();
        const QList<QWidget *> showing = bigCharacters();
        QCOMPARE(showing.size(), 1);
        const QRect view = showing.first()->geometry();
        const QWidget *board_ = centralWidget(board);
        QVERIFY2(view.height() >= 0.4 * board_->height(),
                 qPrintable(QStringLiteral("%1 of %2").arg(view.height()).arg(board_->height())));
        QVERIFY(board_->rect().contains(view));
        const QPoint areaCentre = board.typingArea().geometry().center();
        QVERIFY2((view.center() - areaCentre).manhattanLength() < 10,
                 qPrintable(QStringLiteral("at %1,%2, the typing area's middle at %3,%4")
                                .arg(view.center().x())
                                .arg(view.center().y())
                                .arg(areaCentre.x())
                                .arg(areaCentre.y())));
    }

    // A key that types a character and a line break lands the character where it is: the end
    // of the line its line break ends.
    void aCharacterWithALineBreakLandsInItsPlace_data()
    {
        QTest::addColumn<QByteArray>("sentence");
        QTest::newRow("CR LF") << QByteArray("ABC\r\nD");
        QTest::newRow("CR") << QByteArray("ABC\rD");
        QTest::newRow("LF") << QByteArray("ABC\nD");
    }
    void aCharacterWithALineBreakLandsInItsPlace()
    {
        QFETCH(QByteArray, sentence);
        const auto landingOfTheSecondKey = [](const QByteArray &typed) {
            Board board;
            if (!board.start() || !board.useSentence(typed))
                return QRect();
            board.trigger("lockAction");
            if (!QTest::qWaitFor([&board] { return isFullScreen(board); }))
                return QRect();
            board.press(2);
            const QList<QWidget *> showing = bigCharacters();
            if (showing.size() != 1)
                return QRect();
            PlaceRecorder recorder;
            showing.first()->installEventFilter(&recorder);
            if (!QTest::qWaitFor([] { return bigCharacters().isEmpty(); }, 3000) ||
                recorder.places.isEmpty())
                return QRect();
            return recorder.places.last();
        };
        const QRect alone = landingOfTheSecondKey(QByteArray("ABC"));
        QVERIFY(alone.isValid());
        QCOMPARE(landingOfTheSecondKey(sentence), alone);
    }

    // Off, the locked board shows nothing big, and a character still moving goes at once;
    // the choice is kept.
    void theItemOffShowsNothingBig()
    {
        Board board;
        QVERIFY(board.start());
        board.trigger("lockAction");
        board.press();
        QCOMPARE(bigCharacters().size(), 1);
        board.main().findChild<QAction *>(QStringLiteral("bigCharacterAction"))->trigger();
        QVERIFY(bigCharacters().isEmpty());
        board.press(3);
        QVERIFY(bigCharacters().isEmpty());
        QCOMPARE(board.typed().size(), 4);
        QVERIFY(!readPreferences().values.bigCharacter);
    }

    void unlockedKeysShowNothingBig()
    {
        Board board;
        QVERIFY(board.start());
        board.press(3);
        QVERIFY(bigCharacters().isEmpty());
        // Nothing of it is even made.
        QVERIFY(board.main().findChildren<QWidget *>(QStringLiteral("bigCharacter")).isEmpty());
    }

    // The unlock word takes a moving character away with the lock.
    void theUnlockTakesItAway()
    {
        Board board;
        QVERIFY(board.start());
        board.trigger("lockAction");
        board.press();
        for (const QChar letter : QStringLiteral("unlock"))
            keyDown(board.window(), Qt::Key(Qt::Key_A + (letter.unicode() - u'a')), {},
                    QString(letter));
        QVERIFY(!board.main().isLocked());
        QVERIFY(bigCharacters().isEmpty());
        QVERIFY(!anythingRuns());
    }

    // Once play is over the goodbye shows alone: the moving character goes and keys show
    // nothing big.
    void theGoodbyeStopsIt()
    {
        Board board;
        QVERIFY(board.start());
        board.playTimer().setMinuteLength(100ms);
        board.main().findChild<QAction *>(QStringLiteral("playTime5Action"))->trigger();
        board.trigger("lockAction");
        board.press();
        QCOMPARE(bigCharacters().size(), 1);
        QTRY_VERIFY(board.playTimer().isOver());
        QVERIFY(bigCharacters().isEmpty());
        QVERIFY(!anythingRuns());
        board.press(2);
        QVERIFY(bigCharacters().isEmpty());
    }
};

QTEST_MAIN(TestLockedBigCharacter)
#include "tst_lockedbigcharacter.moc"
