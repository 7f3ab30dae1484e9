/*
 * Walks the bank's kana in order and hands each new run of samples to the engine, taking the
 * address of the samples, not their content, as the sign that two kana share a voice.
 */
#include "sound/voiceclips.h"

#include "sound/logging.h"
#include "sound/soundengine.h"
#include "sound/voicebank.h"

QHash<char16_t, int> addVoiceClips(SoundEngine &engine, const VoiceBank &bank)
{
    QHash<char16_t, int> voices;
    QHash<const char *, int> added;
    for (const char16_t kana : bank.kana()) {
        const QByteArrayView samples = bank.samples(kana);
        int id = added.value(samples.data(), -1);
        if (id < 0) {
            id = engine.addClip(bank.format(),
                                {reinterpret_cast<const std::uint8_t *>(samples.data()),
                                 std::size_t(samples.size())});
            // A refusal is not remembered, so a later kana with the same samples asks the engine
            // again.
            if (id < 0)
                continue;
            added.insert(samples.data(), id);
        }
        voices.insert(kana, id);
    }
    if (!voices.isEmpty())
        qCInfo(lcSound) << "voice bank:" << voices.size() << "kana in" << added.size() << "clips";
    return voices;
}
