#include "core/kanavoice.h"

#include <cstdint>
#include <string_view>

namespace {

// Shift-JIS holds the kana in Unicode's order: hiragana ぁ..ん at 829F..82F1, katakana ァ..ミ at
// 8340..837E and ム..ヶ at 8380..8396 (trail byte 7F is never used). Worked out here rather than
// decoded, since it runs on every key.
std::optional<char16_t> kanaOf(const Chunk &chunk)
{
    if (chunk.size() != 2)
        return std::nullopt;
    const auto lead = std::uint8_t(chunk[0]);
    const auto trail = std::uint8_t(chunk[1]);
    if (lead == 0x82 && trail >= 0x9F && trail <= 0xF1)
        return char16_t(0x3041 + (trail - 0x9F));
    if (lead == 0x83 && trail >= 0x40 && trail <= 0x7E)
        return char16_t(0x30A1 + (trail - 0x40));
    if (lead == 0x83 && trail >= 0x80 && trail <= 0x96)
        return char16_t(0x30E0 + (trail - 0x80));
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

std::optional<char16_t> voicedKana(const Chunk &chunk,
                                   const std::function<bool(char16_t)> &hasVoice)
{
    const std::optional<char16_t> kana = kanaOf(chunk);
    if (!kana || *kana == u'っ' || *kana == u'ッ')
        return std::nullopt;
    if (hasVoice(*kana))
        return kana;
    if (const char16_t full = fullSize(*kana); full != 0 && hasVoice(full))
        return full;
    return std::nullopt;
}
