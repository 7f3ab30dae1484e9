#include "core/shiftjis.h"
#include "mainwindow/typingarea.h"
#include "support/tempcwd.h"

#include <QImage>
#include <QScreen>

namespace {

// Appends the bytes `piece` at a time, each with its text, as the typing step gives them.
void appendInPieces(TypingArea &area, const QByteArray &bytes, qsizetype piece = 2)
{
    sjis::StreamDecoder decoder;
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        const QByteArrayView chunk =
            QByteArrayView(bytes).sliced(at, qMin<qsizetype>(piece, bytes.size() - at));
        area.append(chunk, decoder.feed(chunk));
    }
}

// Rows from the first to the last that hold a dark pixel.
int inkHeight(const QImage &image)
{
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                // The first inked row fixes the top, while each later one moves the bottom, so
                // blank rows between strokes count too: ink in rows 10 and 14 gives 5. Starting at
                // -1 keeps "no ink" apart from ink in row 0.
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
        }
    }
    return top < 0 ? 0 : bottom - top + 1;
}

// The stricter limit of 64, against 128 above, leaves out the paler edge pixels of smoothed
// glyphs.
int darkPixels(const QImage &image)
{
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 64 ? 1 : 0;
    }
    return dark;
}

} // namespace

class TestTypingArea final : public QObject
{
    Q_OBJECT

private slots:
    void textFollowsTheBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("piece");
        QTest::addColumn<QString>("text");
        QTest::newRow("two bytes at a time") << sj(u"おとう") << 2 << QStringLiteral("おとう");
        QTest::newRow("characters split across pieces")
            << sj(u"おとう") << 3 << QStringLiteral("おとう");
        QTest::newRow("CR LF is one line break")
            << sj(u"あ\r\nい") << 2 << QStringLiteral("あ\nい");
        QTest::newRow("a lead byte waits for its trail byte")
            << QByteArray("A") + sj(u"あ").left(1) << 1 << QStringLiteral("A");
    }
    void textFollowsTheBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, piece);
        QFETCH(QString, text);
        TypingArea area;
        area.resize(503, 361);
        appendInPieces(area, bytes, piece);
        QCOMPARE(area.bytes(), bytes);
        QCOMPARE(area.text(), text);
    }

    // A press repaints only the lines it changed: what is on the screen after typing a piece at
    // a time must be what painting the whole text at once shows, and that must not depend on
    // how the bytes came.
    void typingShowsWhatTheWholeTextShows_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray japanese = sj(u"おとうさん、おかあさん、はじめまして。").repeated(8);
        QTest::newRow("Japanese over many lines") << japanese;
        QTest::newRow("words that wrap whole")
            << QByteArray("mama papa office affinity ").repeated(8);
        QTest::newRow("a word longer than a line") << QByteArray("m").repeated(150) + " papa";
        QTest::newRow("line breaks of every kind")
            << sj(u"あい\r\nう\rえ\nお\r\n\r\nか").repeated(6) + japanese;
        // One byte in front puts each CR LF across two presses: the CR ends one, the LF starts
        // the next, and the two are still one line break.
        QTest::newRow("line breaks split between presses")
            << "a" + sj(u"あい\r\nう\rえ\nお\r\n\r\nか").repeated(6) + japanese;
        // Laid out again, the text starts afresh: its LF is a line break of its own.
        QTest::newRow("an LF first, a CR last") << QByteArray("\nA") + japanese + "\r";
    }
    void typingShowsWhatTheWholeTextShows()
    {
        QFETCH(QByteArray, bytes);
        TypingArea typed;
        typed.resize(300, 400);
        typed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&typed));
        sjis::StreamDecoder decoder;
        for (qsizetype at = 0; at < bytes.size(); at += 2) {
            const QByteArrayView chunk =
                QByteArrayView(bytes).sliced(at, qMin<qsizetype>(2, bytes.size() - at));
            typed.append(chunk, decoder.feed(chunk));
            QCoreApplication::processEvents();
        }
        const QImage painted = typed.grab().toImage();
        QCOMPARE(
            typed.screen()->grabWindow(typed.winId()).toImage().convertToFormat(painted.format()),
            painted);

        TypingArea atOnce;
        atOnce.resize(typed.size());
        appendInPieces(atOnce, bytes, bytes.size());
        QCOMPARE(atOnce.grab().toImage(), painted);
        QVERIFY(darkPixels(painted) > 100);

        // A new size lays the text out again as a fresh area shows it.
        typed.resize(260, 400);
        TypingArea narrower;
        narrower.resize(typed.size());
        appendInPieces(narrower, bytes, bytes.size());
        QCOMPARE(typed.grab().toImage(), narrower.grab().toImage());
    }

    // Where a character shows stays where it is as more is typed after it, on its line or
    // past a line break; a line break itself shows nowhere.
    void aCharacterKeepsItsPlace_data()
    {
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("more on its line") << sj(u"い");
        QTest::newRow("a CR") << QByteArray("\r");
        QTest::newRow("an LF") << QByteArray("\n");
        QTest::newRow("a CR LF, split") << QByteArray("\r\n");
        QTest::newRow("a line break and more") << sj(u"\r\nい\nう");
        QTest::newRow("empty lines") << QByteArray("\n\n\n\r\r");
        QTest::newRow("the line wraps") << sj(u"いろはにほへと").repeated(10);
    }
    void aCharacterKeepsItsPlace()
    {
        QFETCH(QByteArray, after);
        TypingArea area;
        area.resize(300, 400);
        appendInPieces(area, sj(u"あい\r\nう"));
        const std::optional<QPointF> place = area.endOfText(1);
        QVERIFY(place);
        QCOMPARE(area.endOfText(2), std::nullopt);
        const qsizetype before = area.textLength();
        appendInPieces(area, after, 1);
        QCOMPARE(area.endOfText(area.textLength() - before + 1), place);
        QVERIFY(area.endOfText(area.textLength() + 1) == std::nullopt);
    }

    void fillsUpThenOnlyStores()
    {
        TypingArea area;
        area.resize(503, 361);
        const QByteArray sentence = sj(u"おとうさん、おかあさん、はじめまして。");
        int presses = 0;
        while (!area.isFull() && presses < 10000) {
            appendInPieces(area, sentence.sliced((presses * 2) % sentence.size(), 2));
            ++presses;
        }
        QVERIFY(area.isFull());
        QVERIFY2(presses > 200 && presses < 2000, qPrintable(QString::number(presses)));
        const QImage full = area.grab().toImage();
        appendInPieces(area, sj(u"あいうえお"), 10);
        QCOMPARE(area.grab().toImage(), full); // nothing more shows once full
        QCOMPARE(area.bytes().size(), presses * 2 + 10);

        // A taller area shows more again, laid out from the stored bytes.
        area.resize(503, 2000);
        const QImage taller = area.grab().toImage();
        QVERIFY(!area.isFull());
        QVERIFY(darkPixels(taller) > darkPixels(full));

        area.clear();
        QVERIFY(area.bytes().isEmpty());
        QCOMPARE(area.text(), QString());
        QCOMPARE(darkPixels(area.grab().toImage()), 0);
    }

    // Turning pages, the area never fills: each press's character shows whole on the last line,
    // a line that would not fit starts a page of its own at the top, and the text keeps
    // everything typed. Turning pages off shows the unlocked area again, from the start.
    void turningPagesKeepsTheNewestCharacterInView_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<QByteArray>("sentence");
        const QByteArray japanese = sj(u"おとうさん、おかあさん、はじめまして。");
        QTest::newRow("a locked 1920 x 1080 board") << QSize(1824, 808) << 57 << japanese;
        QTest::newRow("portrait, line breaks")
            << QSize(982, 1700) << 41 << sj(u"あいうえお\r\nかきくけこさしすせそ\r\n\r\n");
        QTest::newRow("a height that is not whole lines") << QSize(400, 250) << 37 << japanese;
        QTest::newRow("words that wrap whole")
            << QSize(500, 200) << 30 << QByteArray("mama papa office affinity ");
    }
    void turningPagesKeepsTheNewestCharacterInView()
    {
        QFETCH(QSize, size);
        QFETCH(int, pixels);
        QFETCH(QByteArray, sentence);
        TypingArea area;
        QFont font = area.font();
        font.setPixelSize(pixels);
        area.setFont(font);
        area.resize(size);
        area.setTurnsPages(true);
        // How far a line of the sentence reaches below its baseline, in whichever fonts its
        // glyphs come from.
        QTextLayout probe(sjis::decode(sentence), font);
        probe.beginLayout();
        QTextLine probeLine = probe.createLine();
        probeLine.setLineWidth(1e6);
        probe.endLayout();
        const qreal descent = probeLine.descent();
        QByteArray typed;
        int turns = 0;
        qreal lastBaseline = 0;
        for (int press = 0; press < 3000; ++press) {
            const QByteArray piece = sentence.mid((press * 2) % sentence.size(), 2);
            appendInPieces(area, piece);
            typed += piece;
            QVERIFY(!area.isFull());
            if (piece.startsWith('\r') || piece.startsWith('\n') || piece.startsWith(' '))
                continue;
            const std::optional<QPointF> end = area.endOfText(1);
            QVERIFY2(end, qPrintable(QStringLiteral("press %1").arg(press)));
            QVERIFY(end->x() >= 0 && end->x() < size.width());
            QVERIFY2(end->y() + descent <= size.height(),
                     qPrintable(QStringLiteral("press %1: baseline %2").arg(press).arg(end->y())));
            if (end->y() < lastBaseline)
                ++turns;
            lastBaseline = end->y();
        }
        QVERIFY2(turns >= 2, qPrintable(QString::number(turns)));
        QCOMPARE(area.bytes(), typed);

        area.setTurnsPages(false);
        TypingArea unlocked;
        unlocked.setFont(area.font());
        unlocked.resize(size);
        appendInPieces(unlocked, typed, typed.size());
        QVERIFY(area.isFull());
        QCOMPARE(area.grab().toImage(), unlocked.grab().toImage());
    }

    // A page turned by a press shows that press's line alone, at the top.
    void aTurnedPageStartsAtTheTop()
    {
        TypingArea area;
        area.resize(300, 100);
        area.setTurnsPages(true);
        const qreal lineHeight = QFontMetricsF(area.font()).height();
        while (area.endOfText(1).value_or(QPointF()).y() < 100 - 2 * lineHeight)
            appendInPieces(area, sj(u"あ"));
        const qreal firstBaseline = QFontMetricsF(area.font()).ascent() + 2;
        for (int i = 0; i < 200 && area.endOfText(1)->y() > firstBaseline + 1; ++i)
            appendInPieces(area, sj(u"あ"));
        QVERIFY(qAbs(area.endOfText(1)->y() - firstBaseline) <= 1);
        // Only the new page's one character is painted.
        TypingArea one;
        one.resize(area.size());
        appendInPieces(one, sj(u"あ"));
        QCOMPARE(area.grab().toImage(), one.grab().toImage());
    }

    // The text is laid out and drawn in the font the area was given (the form's, or a larger
    // one), not in the program's default.
    void textIsDrawnInTheAreasFont_data()
    {
        QTest::addColumn<int>("pixels");
        QTest::newRow("small") << 12;
        QTest::newRow("large") << 60;
    }
    void textIsDrawnInTheAreasFont()
    {
        QFETCH(int, pixels);
        TypingArea area;
        QFont font = area.font();
        font.setPixelSize(pixels);
        area.setFont(font);
        area.resize(400, 200);
        appendInPieces(area, sj(u"おとう"));
        const int ink = inkHeight(area.grab().toImage());
        QVERIFY2(ink > pixels / 2 && ink <= pixels * 3 / 2,
                 qPrintable(QStringLiteral("%1 px of ink").arg(ink)));
    }

    void textIsPaintedLegibly()
    {
        TypingArea area;
        area.resize(200, 100);
        appendInPieces(area, sj(u"おとう"));
        QVERIFY(darkPixels(area.grab().toImage()) > 20);
        QVERIFY(area.focusPolicy() == Qt::NoFocus);
    }
};

QTEST_MAIN(TestTypingArea)
#include "tst_typingarea.moc"
