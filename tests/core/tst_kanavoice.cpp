// The voice a key plays, from the text it typed and the kana the voice bank holds.
#include "core/kanavoice.h"
#include "core/shiftjis.h"

#include <QTest>

namespace {

// An absent voice becomes an empty string, so a row can write u"" for "no kana" and one QCOMPARE
// covers both outcomes.
QString shown(std::optional<char16_t> kana)
{
    return kana ? QString(QChar(*kana)) : QString();
}

} // namespace

// Two views of one rule: choice() names cases by hand and varies what the bank lacks, while
// agreesWithTheDecoder() gives the bank everything and walks the whole two-byte range.
class TestKanaVoice final : public QObject
{
    Q_OBJECT

private slots:
    void choice_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("missing"); // kana the bank has no voice for
        QTest::addColumn<QString>("voice");   // empty: the ordinary key sound

        // fromUtf16 without a length reads up to the terminating zero, so a row's text cannot
        // contain U+0000.
        const auto row = [](const char *name, const char16_t *text, const char16_t *missing,
                            const char16_t *voice) {
            QTest::newRow(name) << QString::fromUtf16(text) << QString::fromUtf16(missing)
                                << QString::fromUtf16(voice);
        };
        row("hiragana", u"お", u"", u"お");
        row("first hiragana", u"ぁ", u"", u"ぁ");
        row("last hiragana", u"ん", u"", u"ん");
        row("voiced", u"が", u"", u"が");
        row("half-voiced", u"ぽ", u"", u"ぽ");
        row("katakana", u"ア", u"", u"ア");
        // ミ is 837E and ム is 8380 in Shift-JIS, as 7F is not used as a trail byte; arithmetic that
        // ignores the hole is off by one from ム on.
        row("katakana before the gap in trail bytes", u"ミ", u"", u"ミ");
        row("katakana after the gap", u"ム", u"", u"ム");
        row("ヴ", u"ヴ", u"", u"ヴ");
        row("は is its own letter, read ha", u"は", u"", u"は");
        row("へ is its own letter, read he", u"へ", u"", u"へ");
        row("を", u"を", u"", u"を");
        row("ゐ", u"ゐ", u"", u"ゐ");
        row("ヱ", u"ヱ", u"", u"ヱ");
        row("small ゃ with its own voice", u"ゃ", u"", u"ゃ");
        // The typed kana is listed as missing too, which forces the second choice: ゃ is refused,
        // then や is accepted.
        row("small ゃ without: や", u"ゃ", u"ゃ", u"や");
        row("small ォ without: オ", u"ォ", u"ォ", u"オ");
        row("small ゎ without: わ", u"ゎ", u"ゎ", u"わ");
        row("small ヵ without: カ", u"ヵ", u"ヵ", u"カ");
        row("small ヶ without: ケ", u"ヶ", u"ヶ", u"ケ");
        // Both the small kana and its full-size one are refused, so the search ends with no voice
        // instead of trying further kana.
        row("small ぁ without, nor あ", u"ぁ", u"ぁあ", u"");
        row("small っ is a pause", u"っ", u"", u"");
        row("small ッ is a pause", u"ッ", u"", u"");
        row("kana missing from the bank", u"ぬ", u"ぬ", u"");
        row("full-size kana missing: no small one instead", u"や", u"や", u"");
        row("katakana missing: no hiragana instead", u"ア", u"ア", u"");
        row("long vowel mark", u"ー", u"", u"");
        row("iteration mark", u"ゝ", u"", u"");
        row("katakana middle dot", u"・", u"", u"");
        row("kanji", u"話", u"", u"");
        row("full-width letter", u"Ａ", u"", u"");
        row("full-width digit", u"１", u"", u"");
        row("ideographic comma", u"、", u"", u"");
        row("ideographic full stop", u"。", u"", u"");
        row("full-width space", u"　", u"", u"");
        // Two UTF-16 units typed as one text; like "ｱｲ" and "aあ" below, text of more than one
        // character gives no voice.
        row("line break", u"\r\n", u"", u"");
        row("two half-width katakana", u"ｱｲ", u"", u"");
        row("a letter", u"a", u"", u"");
        row("a kana after a letter", u"aあ", u"", u"");
        row("broken", u"\uFFFD", u"", u"");
        row("nothing whole yet", u"", u"", u"");
    }
    void choice()
    {
        QFETCH(QString, text);
        QFETCH(QString, missing);
        QFETCH(QString, voice);
        // The bank is described by what it lacks: with an empty missing column the predicate
        // accepts whatever kana it is asked about.
        const auto hasVoice = [&](char16_t kana) { return !missing.contains(QChar(kana)); };
        QCOMPARE(shown(voicedKana(text, hasVoice)), voice);
    }

    // Every two-byte character: a voice exactly where Shift-JIS decodes it to a kana with a
    // sound (by the character's own script, not by a range), and that kana's.
    void agreesWithTheDecoder()
    {
        // With nothing missing, the step from small to full-size kana must not happen: ゃ has to
        // come back as ゃ.
        const auto all = [](char16_t) { return true; };
        // Counted because the comparisons in the loop would also agree if the decoder gave no kana
        // at all; the total at the end rules that out.
        int voiced = 0;
        for (int lead = 0x80; lead <= 0xFF; ++lead) {
            for (int trail = 0x00; trail <= 0xFF; ++trail) {
                // Two bytes need not be one character: B1 41 decodes to ｱ and A, which the size
                // check below turns into an expected silence.
                const QString text = sjis::decode(QByteArray(1, char(lead)) + char(trail));
                const QChar c = text.isEmpty() ? QChar() : text[0];
                // A kana of its own (が is か with its marks), not one inside a square (㍉).
                const bool plain = c.decompositionTag() == QChar::NoDecomposition ||
                                   c.decompositionTag() == QChar::Canonical;
                // The script alone is not enough: half-width katakana are Katakana too, but carry
                // a compatibility decomposition, and the iteration marks have a kana script
                // without a sound of their own. ー is of the Common script, so it needs no entry in
                // the list.
                const bool kana = text.size() == 1 && plain &&
                                  (c.script() == QChar::Script_Hiragana ||
                                   c.script() == QChar::Script_Katakana) &&
                                  !QStringLiteral("っッゝゞヽヾ").contains(c);
                QCOMPARE(shown(voicedKana(text, all)), kana ? text : QString());
                voiced += kana;
            }
        }
        // ぁ..ん and ァ..ヶ without っ and ッ.
        QCOMPARE(voiced, 83 + 86 - 2);
    }
};

QTEST_GUILESS_MAIN(TestKanaVoice)
#include "tst_kanavoice.moc"
