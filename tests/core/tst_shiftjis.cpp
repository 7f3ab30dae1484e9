/*
 * Checks the conversion between Shift-JIS bytes and text, whole and byte by byte, and the line
 * break handling of the box text built on it. Encoding reports the characters it cannot store
 * instead of replacing them; decoding puts U+FFFD where bytes form no character. As U+FFFD itself
 * cannot be encoded, text with broken bytes fails to save rather than overwriting the file with
 * something else. The stream decoder must give the same text as decoding everything at once.
 */
#include "core/boxtext.h"
#include "core/shiftjis.h"
#include "support/tempcwd.h"

#include <QTest>

class TestShiftJis final : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("hiragana") << QString::fromUtf16(u"たろう")
                                  << QByteArray::fromHex("82bd82eb82a4");
        // This is U+FF5E, the character 8160 decodes to. The wave dash in the next test is another
        // character that is stored as the same two bytes.
        QTest::newRow("fullwidth tilde")
            << QString::fromUtf16(u"～") << QByteArray::fromHex("8160");
        QTest::newRow("half-width ascii and kana")
            << QString::fromUtf16(u"Aｱ") << QByteArray::fromHex("41b1");
        QTest::newRow("kanji from NEC row")
            << QString::fromUtf16(u"①") << QByteArray::fromHex("8740");
        QTest::newRow("empty") << QString() << QByteArray();
    }
    void roundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        const sjis::Encoded encoded = sjis::encode(text);
        QVERIFY(encoded.ok());
        QCOMPARE(encoded.bytes, bytes);
        QCOMPARE(sjis::decode(bytes), text);
    }

    void lookAlikesStoredAsWindowsForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("wave dash") << QString::fromUtf16(u"〜") << QByteArray::fromHex("8160");
        QTest::newRow("double vertical line")
            << QString::fromUtf16(u"‖") << QByteArray::fromHex("8161");
        QTest::newRow("minus sign") << QString::fromUtf16(u"−") << QByteArray::fromHex("817c");
        QTest::newRow("cent, pound, not")
            << QString::fromUtf16(u"¢£¬") << QByteArray::fromHex("8191819281ca");
    }
    // There is no decoding back here, as the mapping is one way: 〜 is stored as 8160, which reads
    // back as ～.
    void lookAlikesStoredAsWindowsForms()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        const sjis::Encoded encoded = sjis::encode(text);
        QVERIFY(encoded.ok());
        QCOMPARE(encoded.bytes, bytes);
    }

    void unstorableCharactersAreNamed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("unstorable");
        // Each character is named once, in order of first appearance, and whole: the emoji is a
        // surrogate pair in UTF-16 and must not be reported as two halves.
        QTest::newRow("emoji") << QString::fromUtf16(u"あ😀い😀") << QString::fromUtf16(u"😀");
        QTest::newRow("accented latin") << QString::fromUtf16(u"café") << QString::fromUtf16(u"é");
        QTest::newRow("kanji outside JIS X 0208")
            << QString::fromUtf16(u"𠮷野家") << QString::fromUtf16(u"𠮷");
        QTest::newRow("several") << QString::fromUtf16(u"é😀é") << QString::fromUtf16(u"é😀");
    }
    void unstorableCharactersAreNamed()
    {
        QFETCH(QString, text);
        QFETCH(QString, unstorable);
        const sjis::Encoded encoded = sjis::encode(text);
        QVERIFY(!encoded.ok());
        QCOMPARE(encoded.unstorable, unstorable);
    }

    // Bytes on which the converters of the two platforms disagree (ICU's table swaps the
    // control codes 1A, 1C and 7F; Windows gives byte 80 a character, and some Windows
    // versions give A0, FD..FF private-use ones): files read the same on both.
    void bytesTheTablesDisagreeOn_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("storable"); // the shown text saves back as the same bytes
        QTest::newRow("control codes 1A 1C 7F are themselves")
            << QByteArray::fromHex("1a1c7f") << QString::fromUtf16(u"\u001A\u001C\u007F") << true;
        // None of these bytes is taken as a lead byte, so five bytes give five replacement
        // characters, not fewer.
        QTest::newRow("80, A0, FD, FE, FF have no character")
            << QByteArray::fromHex("80a0fdfeff") << QString(5, QChar::ReplacementCharacter)
            << false;
        // 85 40 has the shape of a pair but no character, so both bytes are consumed together and
        // 41 is read as A.
        QTest::newRow("unassigned pair is one broken character")
            << QByteArray::fromHex("854041") << QString::fromUtf16(u"\uFFFDA") << false;
        // 7F cannot be a trail byte, so just the 82 is broken. Decoding resumes at the very next
        // byte: 7F stands for itself and 82 A0 gives あ.
        QTest::newRow("lead byte before a byte that cannot follow it")
            << QByteArray::fromHex("827f82a0") << QString::fromUtf16(u"\uFFFD\u007Fあ") << false;
    }
    void bytesTheTablesDisagreeOn()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QFETCH(bool, storable);
        QCOMPARE(sjis::decode(bytes), shown);
        // Encodes the decoded text, so the rows containing U+FFFD must be refused here.
        const sjis::Encoded encoded = sjis::encode(shown);
        QCOMPARE(encoded.ok(), storable);
        if (storable)
            QCOMPARE(encoded.bytes, bytes);
        // The counterpart of byte 80 having no character: U+0080 must not be stored as that byte,
        // or it would read back as something else.
        QCOMPARE(sjis::encode(QString(QChar(0x80))).unstorable, QString(QChar(0x80)));
    }

    void brokenBytesShowAsReplacement()
    {
        QCOMPARE(sjis::decode(QByteArray::fromHex("82a0ff41")), QString::fromUtf16(u"あ\uFFFDA"));
    }

    // A file ending in a lone lead byte must not lose it silently when shown and saved again.
    void trailingLeadByteShows_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("after ascii")
            << QByteArray::fromHex("4182") << QString::fromUtf16(u"A\uFFFD");
        QTest::newRow("alone") << QByteArray::fromHex("e0") << QString::fromUtf16(u"\uFFFD");
        QTest::newRow("after a character")
            << QByteArray::fromHex("82a082") << QString::fromUtf16(u"あ\uFFFD");
        QTest::newRow("complete text gains nothing") << sj(u"あA") << QString::fromUtf16(u"あA");
    }
    void trailingLeadByteShows()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QCOMPARE(sjis::decode(bytes), shown);
        // Either nothing was broken or saving is refused; a file with a lone lead byte can
        // therefore not be saved back without it.
        QVERIFY(!boxTextToBytes(bytesToBoxText(bytes)).ok() ||
                !shown.contains(QChar::ReplacementCharacter));

        sjis::StreamDecoder decoder;
        QString streamed;
        // The view covers a loop variable and is valid for this one call, so the decoder has to
        // keep a waiting lead byte itself. For 82 A0 82 the calls give nothing, あ, nothing.
        for (char byte : bytes)
            streamed += decoder.feed(QByteArrayView(&byte, 1));
        // In these rows a replacement character at the end always comes from a lead byte still
        // waiting for its partner, so the two conditions coincide.
        QCOMPARE(decoder.waiting(), shown.endsWith(QChar::ReplacementCharacter));
        // finish() turns the waiting byte into U+FFFD, which brings the stream level with
        // decode(). It adds nothing when no byte waits.
        QCOMPARE(streamed + decoder.finish(), shown);
        QVERIFY(!decoder.waiting());
        // After finish() the decoder can be used again; a lead byte left inside would spoil this
        // い.
        QCOMPARE(decoder.feed(sj(u"い")), QString::fromUtf16(u"い"));
    }

    void streamKeepsTrailingLeadByte()
    {
        const QByteArray bytes = sj(u"おとう");
        sjis::StreamDecoder decoder;
        QString shown;
        for (char byte : bytes) {
            shown += decoder.feed(QByteArrayView(&byte, 1));
        }
        QCOMPARE(shown, QString::fromUtf16(u"おとう"));
        // A lone lead byte shows nothing yet, since the next byte may complete it.
        QCOMPARE(decoder.feed(QByteArray::fromHex("82")), QString());
        // Unlike finish(), reset() drops the waiting byte without showing it. Were it kept, the
        // next call would see 82 82 A0 instead of 82 A0.
        decoder.reset();
        QCOMPARE(decoder.feed(sj(u"あ")), QString::fromUtf16(u"あ"));
    }

    void boxTextLineBreaks_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("CR LF") << sj(u"あ\r\nい") << QString::fromUtf16(u"あ\nい")
                               << sj(u"あ\r\nい");
        // Three bytes count as one break in the box and are stored as CR LF, so saving such a file
        // repairs its breaks and does not restore the old bytes.
        QTest::newRow("old CR CR LF")
            << sj(u"あ\r\r\nい") << QString::fromUtf16(u"あ\nい") << sj(u"あ\r\nい");
        // Box text does not remember which kind of break the file had: a lone LF also comes back
        // as CR LF.
        QTest::newRow("lone LF") << sj(u"あ\nい") << QString::fromUtf16(u"あ\nい")
                                 << sj(u"あ\r\nい");
        QTest::newRow("two breaks")
            << sj(u"あ\r\n\r\nい") << QString::fromUtf16(u"あ\n\nい") << sj(u"あ\r\n\r\nい");
    }
    void boxTextLineBreaks()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, box);
        QFETCH(QByteArray, stored);
        QCOMPARE(bytesToBoxText(bytes), box);
        // Starts from the expected box text, not from the result above, so the two directions are
        // checked independently.
        const sjis::Encoded encoded = boxTextToBytes(box);
        QVERIFY(encoded.ok());
        QCOMPARE(encoded.bytes, stored);
    }
};

QTEST_GUILESS_MAIN(TestShiftJis)
#include "tst_shiftjis.moc"
