#include "mainwindow/keysounds.h"

#include "core/kanavoice.h"
#include "sound/logging.h"
#include "sound/voicebank.h"
#include "sound/voiceclips.h"

KeySounds::KeySounds(std::unique_ptr<SoundEngine> engine) : m_engine(std::move(engine)) {}

KeySounds::~KeySounds() = default;

void KeySounds::setSoundOn(bool on)
{
    m_soundOn = on;
    qCInfo(lcSound) << "key sound" << (on ? "on" : "off");
}

void KeySounds::startOutput()
{
    if (m_soundOn)
        m_engine->startOutput();
}

bool KeySounds::loadVoices(const QString &bankFile, QString *error)
{
    if (hasVoices())
        return true;
    const std::optional<VoiceBank> bank = VoiceBank::load(bankFile, error);
    if (!bank) {
        qCWarning(lcSound) << "no voice:" << *error;
        return false;
    }
    m_voices = addVoiceClips(*m_engine, *bank);
    if (m_voices.isEmpty()) {
        *error = QStringLiteral("声のデータ（%1）を鳴らせません").arg(bankFile);
        return false;
    }
    return true;
}

void KeySounds::play(QStringView text, int phrase)
{
    if (!m_soundOn)
        return;
    if (voiceOn()) {
        const std::optional<char16_t> kana =
            voicedKana(text, [this](char16_t k) { return m_voices.contains(k); });
        if (kana) {
            m_engine->play(m_voices.value(*kana), phrase);
            return;
        }
    }
    m_engine->play(SoundEngine::KeySound, phrase);
}
