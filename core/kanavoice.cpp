#include "core/kanavoice.h"

#include <string_view>

namespace {

// The kana Shift-JIS holds: hiragana ぁ..ん and katakana ァ..ヶ.
std::optional<char16_t> kanaOf(QStringView text)
{
    if (text.size() != 1)
        return std::nullopt;
    const char16_t c = text[0].unicode();
    if ((c >= u'ぁ' && c <= u'ん') || (c >= u'ァ' && c <= u'ヶ'))
        return c;
    return std::nullopt;
}

// The full-size kana a small one is read as, or 0 when it is not a small kana with a sound.
char16_t fullSize(char16_t kana)
{
    // Each of these comes right before its full-size kana.
    constexpr std::u16string_view justBefore = u"ぁぃぅぇぉゃゅょゎァィゥェォャュョヮ";
    if (justBefore.find(kana) != std::u16string_view::npos)
        return char16_t(kana + 1);
    return kana == u'ヵ' ? u'カ' : kana == u'ヶ' ? u'ケ' : char16_t(0);
}

} // namespace

std::optional<char16_t> voicedKana(QStringView text, const std::function<bool(char16_t)> &hasVoice)
{
    const std::optional<char16_t> kana = kanaOf(text);
    if (!kana || *kana == u'っ' || *kana == u'ッ')
        return std::nullopt;
    if (hasVoice(*kana))
        return kana;
    if (const char16_t full = fullSize(*kana); full != 0 && hasVoice(full))
        return full;
    return std::nullopt;
}
