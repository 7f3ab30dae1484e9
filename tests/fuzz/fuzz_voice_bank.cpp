// Any bytes as the voice bank: either a reason naming the file, or a bank whose every kana has
// samples, no longer than a kana is read aloud, that convert to what the output plays without
// growing past their cap (and, under AddressSanitizer, are read only from inside the bank).
#include "sound/playablesound.h"
#include "sound/sampleconvert.h"
#include "sound/voicebank.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// The bank's checksum (CRC-32 as zlib computes it) over everything after it, written into the
// input so that the fuzzer's changes reach the header and the index behind it; the checksum's
// own refusals are the unit tests'.
void reseal(QByteArray &file)
{
    if (file.size() < 16)
        return;
    std::uint32_t crc = 0xFFFFFFFFu;
    for (qsizetype i = 16; i < file.size(); ++i) {
        crc ^= std::uint8_t(file[i]);
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    crc ^= 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i)
        file[12 + i] = char(crc >> (8 * i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QByteArray file(reinterpret_cast<const char *>(data), qsizetype(size));
    reseal(file);
    const QString name = QStringLiteral("kana.bank");
    QString error;
    const std::optional<VoiceBank> bank = VoiceBank::fromBytes(file, name, &error);
    if (!bank) {
        check(error.contains(name));
        return 0;
    }
    const SoundFormat &format = bank->format();
    check(format.sample == SampleFormat::Signed16 && format.channels == 1);
    check(PlayableSound::unplayableReason(format, 2).isEmpty());

    const SoundFormat output{SampleFormat::Float32, PlayableSound::MaxOutputFrequency,
                             PlayableSound::MaxOutputChannels};
    const QList<char16_t> kana = bank->kana();
    check(!kana.isEmpty());
    for (const char16_t k : kana) {
        const QByteArrayView samples = bank->samples(k);
        check(bank->contains(k) && !samples.isEmpty() && samples.size() % 2 == 0);
        check(samples.size() <= qsizetype(VoiceBank::MaxClipSeconds) * format.frequency * 2);
        check(PlayableSound::unplayableReason(format, std::size_t(samples.size())).isEmpty());
        const std::vector<std::uint8_t> converted = convertSamples(
            format,
            {reinterpret_cast<const std::uint8_t *>(samples.data()), std::size_t(samples.size())},
            output);
        // As long as the voice, at the output's rate (nothing of one too short to last a frame).
        const std::uint64_t frames = std::uint64_t(samples.size() / 2);
        const auto rate = std::uint64_t(format.frequency);
        check(converted.size() / std::size_t(output.frameBytes()) ==
              (frames * std::uint64_t(output.frequency) + rate / 2) / rate);
    }
    check(!bank->contains(u'a'));
    return 0;
}
