#include "core/honorific.h"

#include <QStringView>

namespace {

// What Japanese parents put after a baby's name: the usual ones in hiragana, katakana (full- and
// half-width, as a Shift-JIS name may have them) and kanji, and the baby-talk ones (たん, ちゃま).
constexpr QStringView honorifics[] = {
    u"ちゃん", u"くん", u"さん", u"たん",   u"さま", u"ちゃま", u"様", u"君", u"チャン", u"クン",
    u"サン",   u"タン", u"サマ", u"チャマ", u"ﾁｬﾝ",  u"ｸﾝ",     u"ｻﾝ", u"ﾀﾝ", u"ｻﾏ",
};

bool isSpace(QChar c)
{
    return c == u' ' || c == u'\u3000' || c == u'\t';
}

} // namespace

QString nameWithHonorific(const QString &name)
{
    QStringView bare(name);
    while (!bare.isEmpty() && isSpace(bare.back()))
        bare.chop(1);
    for (const QStringView honorific : honorifics) {
        // The honorific alone is no name: ちゃん is still called ちゃんちゃん.
        if (bare.size() > honorific.size() && bare.endsWith(honorific))
            return bare.toString();
    }
    return name + QStringLiteral("ちゃん");
}
