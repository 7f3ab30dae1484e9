#pragma once

#include "sound/soundengine.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <memory>

// What a key sounds like: the key sound ("pom") by default; with the voice on, a key that
// types a kana reads it aloud instead; with the sound off, nothing, and the output is never
// opened for it.
class KeySounds final
{
public:
    explicit KeySounds(std::unique_ptr<SoundEngine> engine);
    ~KeySounds();

    SoundEngine &engine() { return *m_engine; }

    bool soundOn() const { return m_soundOn; }
    // Off, a key plays nothing; an output already open closes by itself after its quiet time.
    void setSoundOn(bool on);
    // Opens the output ahead of the first key, when the sound is on.
    void startOutput();

    // Reads the voice bank once; false, with a one-line Japanese reason, when it cannot be
    // used. The voice stays off until switched on.
    bool loadVoices(const QString &bankFile, QString *error);
    bool hasVoices() const { return !m_voices.isEmpty(); }
    bool voiceOn() const { return m_voiceOn && hasVoices(); }
    void setVoiceOn(bool on) { m_voiceOn = on; }

    // The sound for a key that shows `text`, and the engine's phrase `phrase` right after it
    // (-1: none). Never waits.
    void play(QStringView text, int phrase = -1);

private:
    std::unique_ptr<SoundEngine> m_engine;
    bool m_soundOn = true;
    bool m_voiceOn = false;
    // The clip the sound output knows each kana's voice by.
    QHash<char16_t, int> m_voices;
};
