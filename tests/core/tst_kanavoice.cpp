// The voice a key plays, from the chunk it typed and the kana the voice bank holds.
#include "core/kanavoice.h"
#include "core/shiftjis.h"

#include <QTest>

namespace {

// Lets the rows show readable kana while voicedKana() gets Shift-JIS bytes. Chunks that are no
// whole character are written as raw bytes instead.
QByteArray sjisOf(const char16_t *text)
{
    return sjis::encode(QString::fromUtf16(text)).bytes;
}

// No kana becomes an empty string, which is how the `voice` column writes it.
QString shown(std::optional<char16_t> kana)
{
    return kana ? QString(QChar(*kana)) : QString();
}

} // namespace

// Tests voicedKana(), which takes a chunk and a callback that says whether the bank holds a kana.
// choice() goes through picked cases, some with kana taken out of the bank; agreesWithTheDecoder()
// tries a whole range of two-byte chunks with nothing taken out.
class TestKanaVoice final : public QObject
{
    Q_OBJECT

private slots:
    void choice_data()
    {
        QTest::addColumn<QByteArray>("chunk");
        QTest::addColumn<QString>("missing"); // kana the bank has no voice for
        QTest::addColumn<QString>("voice");   // empty: the ordinary key sound

        const auto row = [](const char *name, const QByteArray &chunk, const char16_t *missing,
                            const char16_t *voice) {
            QTest::newRow(name) << chunk << QString::fromUtf16(missing)
                                << QString::fromUtf16(voice);
        };
        row("hiragana", sjisOf(u"お"), u"", u"お");
        row("first hiragana", sjisOf(u"ぁ"), u"", u"ぁ");
        row("last hiragana", sjisOf(u"ん"), u"", u"ん");
        row("voiced", sjisOf(u"が"), u"", u"が");
        row("half-voiced", sjisOf(u"ぽ"), u"", u"ぽ");
        row("katakana", sjisOf(u"ア"), u"", u"ア");
        // ミ is 83 7E and ム is 83 80: Shift-JIS skips the trail byte 7F, so arithmetic on the trail
        // byte has to step over it between these two.
        row("katakana before the gap in trail bytes", sjisOf(u"ミ"), u"", u"ミ");
        row("katakana after the gap", sjisOf(u"ム"), u"", u"ム");
        row("ヴ", sjisOf(u"ヴ"), u"", u"ヴ");
        row("は is its own letter, read ha", sjisOf(u"は"), u"", u"は");
        row("へ is its own letter, read he", sjisOf(u"へ"), u"", u"へ");
        row("を", sjisOf(u"を"), u"", u"を");
        row("ゐ", sjisOf(u"ゐ"), u"", u"ゐ");
        row("ヱ", sjisOf(u"ヱ"), u"", u"ヱ");
        row("small ゃ with its own voice", sjisOf(u"ゃ"), u"", u"ゃ");
        // The callback refuses ゃ but accepts や, so the full-size kana stands in.
        row("small ゃ without: や", sjisOf(u"ゃ"), u"ゃ", u"や");
        row("small ォ without: オ", sjisOf(u"ォ"), u"ォ", u"オ");
        row("small ゎ without: わ", sjisOf(u"ゎ"), u"ゎ", u"わ");
        // In code point order ゃ, ォ and ゎ sit right before their full-size forms, but ヵ and ヶ come
        // at the end of the katakana, far from カ and ケ. A rule of "one further" would miss these
        // two.
        row("small ヵ without: カ", sjisOf(u"ヵ"), u"ヵ", u"カ");
        row("small ヶ without: ケ", sjisOf(u"ヶ"), u"ヶ", u"ケ");
        // The full-size kana is missing as well, so nothing is left to stand in.
        row("small ぁ without, nor あ", sjisOf(u"ぁ"), u"ぁあ", u"");
        // Nothing is missing from the bank here, so the empty result comes from the kana itself.
        row("small っ is a pause", sjisOf(u"っ"), u"", u"");
        row("small ッ is a pause", sjisOf(u"ッ"), u"", u"");
        row("kana missing from the bank", sjisOf(u"ぬ"), u"ぬ", u"");
        row("full-size kana missing: no small one instead", sjisOf(u"や"), u"や", u"");
        row("katakana missing: no hiragana instead", sjisOf(u"ア"), u"ア", u"");
        // This mark and the middle dot belong to the katakana block and ゝ to the hiragana block,
        // so a test for the block alone would let them through.
        row("long vowel mark", sjisOf(u"ー"), u"", u"");
        row("iteration mark", sjisOf(u"ゝ"), u"", u"");
        row("katakana middle dot", sjisOf(u"・"), u"", u"");
        row("kanji", sjisOf(u"話"), u"", u"");
        row("full-width letter", sjisOf(u"Ａ"), u"", u"");
        row("full-width digit", sjisOf(u"１"), u"", u"");
        row("ideographic comma", sjisOf(u"、"), u"", u"");
        row("ideographic full stop", sjisOf(u"。"), u"", u"");
        row("full-width space", sjisOf(u"　"), u"", u"");
        row("line break", QByteArray("\r\n"), u"", u"");
        // Two bytes long, like one full-width kana, but each byte is a character of its own: B1
        // and B2.
        row("two half-width katakana", sjisOf(u"ｱｲ"), u"", u"");
        row("one ASCII byte", QByteArray("a"), u"", u"");
        row("a lead byte alone", QByteArray("\x82"), u"", u"");
        // The two bytes of お, 82 A8, in the wrong order.
        row("out of step: trail byte then lead byte", QByteArray("\xA8\x82"), u"", u"");
        row("empty", QByteArray(), u"", u"");
    }
    void choice()
    {
        QFETCH(QByteArray, chunk);
        QFETCH(QString, missing);
        QFETCH(QString, voice);
        // Says yes to any character not listed, kanji and punctuation included, so voicedKana()
        // has to turn those away by itself.
        const auto hasVoice = [&](char16_t kana) { return !missing.contains(QChar(kana)); };
        QCOMPARE(shown(voicedKana(chunk, hasVoice)), voice);
    }

    // Every two-byte chunk: a voice exactly where Shift-JIS decodes the chunk to one kana with a
    // sound, and that kana's. Catches a slip in the byte arithmetic anywhere in the kana rows.
    void agreesWithTheDecoder()
    {
        const auto all = [](char16_t) { return true; };
        // Guards against a loop that passes on empty strings alone. ぁ to ん are 83 code points and
        // ァ to ヶ are 86; without っ and ッ that makes 167.
        int voiced = 0;
        // Begins below the first lead byte, 81, and runs to FF with all 256 trail bytes: 128 * 256
        // = 32768 chunks, most of them no kana.
        for (int lead = 0x80; lead <= 0xFF; ++lead) {
            for (int trail = 0x00; trail <= 0xFF; ++trail) {
                const QByteArray chunk = QByteArray(1, char(lead)) + char(trail);
                const QString text = sjis::decode(chunk);
                // The length test drops pairs that decode to two characters, such as half-width
                // katakana. The bounds stop at ん and ヶ, which keeps out the marks that follow
                // them.
                const bool kana = text.size() == 1 &&
                                  ((text[0] >= u'ぁ' && text[0] <= u'ん') ||
                                   (text[0] >= u'ァ' && text[0] <= u'ヶ')) &&
                                  text[0] != u'っ' && text[0] != u'ッ';
                QCOMPARE(shown(voicedKana(chunk, all)), kana ? text : QString());
                voiced += kana;
            }
        }
        // ぁ..ん and ァ..ヶ without っ and ッ.
        QCOMPARE(voiced, 83 + 86 - 2);
    }
};

QTEST_GUILESS_MAIN(TestKanaVoice)
#include "tst_kanavoice.moc"
