/*
 * Checks that nameWithHonorific() adds ちゃん to a plain name and leaves a name that already ends in
 * an honorific without a second one, whether it is written in kana, kanji or half-width katakana.
 */
#include "core/honorific.h"

#include <QTest>

class TestHonorific final : public QObject
{
    Q_OBJECT

private slots:
    void oneHonorificAfterTheName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("called");
        // The name doubles as the row's tag, in UTF-8 because a tag is a byte string.
        const auto row = [](const char16_t *name, const char16_t *called) {
            QTest::newRow(QString::fromUtf16(name).toUtf8().constData())
                << QString::fromUtf16(name) << QString::fromUtf16(called);
        };
        row(u"ぽむ", u"ぽむちゃん");
        row(u"ゆい", u"ゆいちゃん");
        row(u"ゆいちゃん", u"ゆいちゃん");
        row(u"はるとくん", u"はるとくん");
        row(u"ゆいさん", u"ゆいさん");
        row(u"ゆいたん", u"ゆいたん");
        row(u"ゆいちゃま", u"ゆいちゃま");
        row(u"ゆい様", u"ゆい様");
        row(u"陽翔君", u"陽翔君");
        row(u"ユイチャン", u"ユイチャン");
        row(u"ﾕｲﾁｬﾝ", u"ﾕｲﾁｬﾝ");
        row(u"やまもとゆいちゃん", u"やまもとゆいちゃん");
        // Spaces a parent left after the honorific are not said.
        row(u"ゆいちゃん　", u"ゆいちゃん");
        // An honorific inside the name is part of the name.
        row(u"さんた", u"さんたちゃん");
        // With nothing before it, the honorific is taken as the name itself and gets another.
        row(u"ちゃん", u"ちゃんちゃん");
        row(u"", u"ちゃん");
    }
    void oneHonorificAfterTheName()
    {
        QFETCH(QString, name);
        QFETCH(QString, called);
        QCOMPARE(nameWithHonorific(name), called);
    }
};

QTEST_GUILESS_MAIN(TestHonorific)
#include "tst_honorific.moc"
