#pragma once

#include <QHash>

class SoundEngine;
class VoiceBank;

// The bank's voices added to `engine` as clips, converted to its output's format; kana that sound
// alike share their samples in the bank, and share one clip here. Each kana maps to the clip
// number play(int) takes; a kana whose voice the engine refuses is left out.
QHash<char16_t, int> addVoiceClips(SoundEngine &engine, const VoiceBank &bank);
