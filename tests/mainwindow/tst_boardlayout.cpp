#include "mainwindow/boardlayout.h"
#include "mainwindow/typingarea.h"

#include <QLabel>
#include <QTest>

namespace {

using Role = BoardLayout::Role;

// A board as the main window's form lays it out, never shown.
struct Board final
{
    Board()
    {
        board.resize(503, 425);
        add(title, Role::Title, {144, 16, 222, 27}, 27);
        title.setText(QStringLiteral("ぽむポチポチ"));
        add(typing, Role::TypingArea, {0, 64, 503, 361}, 19);
        add(goodbye, Role::Goodbye, {0, 160, 503, 80}, 36);
        add(unlockLine, Role::UnlockLine, {0, 405, 503, 20}, 12);
        unlockLine.setText(QStringLiteral("ロック中です。解除するには、unlock と打ってください。"));
        layout.setGeometry(board.rect());
    }

    void add(QWidget &part, Role role, QRect place, int basePixelSize)
    {
        part.setParent(&board);
        part.setGeometry(place);
        part.setProperty("basePixelSize", basePixelSize);
        layout.addPart(&part, role);
    }

    QList<QWidget *> parts() { return {&title, &typing, &goodbye, &unlockLine}; }

    QWidget board;
    BoardLayout layout{&board, QSize(503, 425)};
    QLabel title;
    TypingArea typing;
    QLabel goodbye;
    QLabel unlockLine;
};

int pixels(const QWidget &part)
{
    return QFontInfo(part.font()).pixelSize();
}

} // namespace

class TestBoardLayout final : public QObject
{
    Q_OBJECT

private slots:
    void formArrangementIsTheForm()
    {
        Board b;
        QCOMPARE(b.title.geometry(), QRect(144, 16, 222, 27));
        QCOMPARE(b.typing.geometry(), QRect(0, 64, 503, 361));
        QCOMPARE(b.goodbye.geometry(), QRect(0, 160, 503, 80));
        QCOMPARE(b.unlockLine.geometry(), QRect(0, 405, 503, 20));
        QCOMPARE(pixels(b.title), 27);
        QCOMPARE(pixels(b.typing), 19);
        QCOMPARE(pixels(b.goodbye), 36);
        QCOMPARE(b.layout.scale(), 1.0);
        // The form's family stays; only the size comes from the layout.
        QCOMPARE(b.typing.font().family(), b.board.font().family());
    }

    // A caption longer than the form's place grows to the right from the form's left edge.
    void titleHoldsItsWholeCaption()
    {
        Board b;
        b.title.setText(QStringLiteral("やまもとゆいちゃんポチポチ"));
        b.layout.setGeometry(b.board.rect());
        QCOMPARE(b.title.x(), 144);
        QCOMPARE(b.title.y(), 16);
        QCOMPARE(b.title.height(), 27);
        QVERIFY(b.title.width() >= b.title.sizeHint().width());
        QVERIFY(b.title.geometry().right() < 503);
        // Too long for the board: it moves left rather than lose its end.
        b.title.setText(QStringLiteral("じゅげむじゅげむごこうのポチポチ"));
        b.layout.setGeometry(b.board.rect());
        QVERIFY(b.title.x() < 144);
        QVERIFY(b.title.geometry().right() < 503);
    }

    void lockedBoardFollowsTheScreen_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<qreal>("scale");
        QTest::newRow("1920 x 1080") << QSize(1920, 1080) << 3.0;
        QTest::newRow("1366 x 768") << QSize(1366, 768) << 768.0 / 360;
        QTest::newRow("3840 x 2160") << QSize(3840, 2160) << 6.0;
        QTest::newRow("portrait 1080 x 1920") << QSize(1080, 1920) << 1080.0 / 503;
        QTest::newRow("smaller than the form") << QSize(400, 300) << 1.0;
    }
    void lockedBoardFollowsTheScreen()
    {
        QFETCH(QSize, screen);
        QFETCH(qreal, scale);
        Board b;
        b.title.setText(QStringLiteral("やまもとゆいちゃんポチポチ"));
        b.layout.setArrangement(BoardLayout::Arrangement::Locked);
        const QRect rect(QPoint(0, 0), screen);
        b.layout.setGeometry(rect);
        QVERIFY(qAbs(b.layout.scale() - scale) < 1e-9);
        QCOMPARE(pixels(b.title), qRound(27 * scale));
        QCOMPARE(pixels(b.typing), qRound(19 * scale));
        QCOMPARE(pixels(b.goodbye), qRound(36 * scale));
        for (QWidget *part : b.parts())
            QVERIFY2(rect.contains(part->geometry()), qPrintable(part->objectName()));
        // The name whole, centred at the top, above the typing area.
        QVERIFY(b.title.width() >= b.title.sizeHint().width());
        QVERIFY(qAbs(b.title.geometry().center().x() - rect.center().x()) <= 1);
        QVERIFY(b.title.geometry().bottom() < b.typing.y());
        // The typing area takes the screen's width between margins, down to the unlock line.
        QCOMPARE(b.typing.x(), rect.right() - b.typing.geometry().right());
        QVERIFY(b.typing.geometry().bottom() < b.unlockLine.y());
        QVERIFY(b.typing.height() > rect.height() / 2);
        // The unlock line: at the bottom, readable and smaller than the typing.
        QCOMPARE(b.unlockLine.width(), rect.width());
        QVERIFY(b.unlockLine.geometry().bottom() > rect.height() * 9 / 10);
        QVERIFY(pixels(b.unlockLine) >= 12);
        QVERIFY(pixels(b.unlockLine) <= pixels(b.typing) / 2 || scale == 1.0);
        QVERIFY(b.unlockLine.height() >= QFontMetrics(b.unlockLine.font()).height());
        QCOMPARE(b.goodbye.geometry().center().y(), rect.center().y());
    }

    // On 1920 x 1080 the unlock line reads from a chair.
    void unlockLineIsLargeEnoughOnAFullHdScreen()
    {
        Board b;
        b.layout.setArrangement(BoardLayout::Arrangement::Locked);
        b.layout.setGeometry(QRect(0, 0, 1920, 1080));
        QCOMPARE(pixels(b.unlockLine), 24);
    }

    // Unlocking gives back each part's place and font exactly, whatever the lock did; only
    // while locked the typing area turns its pages rather than fill.
    void formArrangementComesBackExactly()
    {
        Board b;
        const QByteArray words = QByteArray("mama papa ").repeated(1000);
        b.typing.append(words, QString::fromLatin1(words));
        QVERIFY(b.typing.isFull());
        b.title.setText(QStringLiteral("ゆいちゃんポチポチ"));
        b.layout.setGeometry(b.board.rect());
        QList<std::pair<QRect, QFont>> before;
        for (QWidget *part : b.parts())
            before.append({part->geometry(), part->font()});
        b.layout.setArrangement(BoardLayout::Arrangement::Locked);
        b.layout.setGeometry(QRect(0, 0, 1920, 1080));
        QVERIFY(pixels(b.title) > 27);
        QVERIFY(!b.typing.isFull());
        b.layout.setArrangement(BoardLayout::Arrangement::Form);
        b.layout.setGeometry(b.board.rect());
        QVERIFY(b.typing.isFull());
        for (qsizetype i = 0; i < b.parts().size(); ++i) {
            QCOMPARE(b.parts().at(i)->geometry(), before.at(i).first);
            QCOMPARE(b.parts().at(i)->font(), before.at(i).second);
        }
        QVERIFY(b.title.width() >= b.title.sizeHint().width());
    }
};

QTEST_MAIN(TestBoardLayout)
#include "tst_boardlayout.moc"
