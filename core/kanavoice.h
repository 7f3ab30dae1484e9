#pragma once

#include <QStringView>

#include <functional>
#include <optional>

// Which voice a key plays: the kana it typed, read aloud as a parent reading along would.
//
// Only a key whose text is one full-width hiragana or katakana has a voice; everything else
// plays the ordinary key sound: kanji, letters, digits, punctuation, spaces, ー, the iteration
// marks ゝゞヽヾ, line breaks, half-width katakana, two characters, and a key that completes no
// character. は and へ are letters here and read "ha" and "he" (the voice bank holds them so).
// A small っ/ッ is a pause, not a sound: it has no voice. The other small kana have their own
// voice, which sounds as the full-size kana (ゃ as や); where the bank lacks it, the full-size
// kana's voice plays instead (ヵ as か, ヶ as け). A kana the bank lacks otherwise has no voice.
//
// `hasVoice` tells whether the bank holds a voice for a kana (a UTF-16 code unit). Returns the
// kana whose voice to play, or nothing.
std::optional<char16_t> voicedKana(QStringView text, const std::function<bool(char16_t)> &hasVoice);
