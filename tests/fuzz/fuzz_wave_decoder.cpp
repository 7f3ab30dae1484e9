// Any bytes as sound.wav, through both decoders as the program reads them: either a reason for
// the parent, or a clip the program plays, within what the output takes, that a voice converts
// to without growing past its cap and that plays to its end.
#include "sound/clipdecode.h"
#include "sound/playablesound.h"
#include "sound/playerstate.h"
#include "sound/sampleconvert.h"
#include "sound/wavefile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray file(reinterpret_cast<const char *>(data), qsizetype(size));

    // Whatever the plain decoder takes is whole frames of the file's own bytes.
    QByteArray clamped = file;
    clampRiffSizes(clamped);
    check(clamped.size() == file.size());
    if (const std::optional<PlainWave> plain = decodePlainWave(clamped)) {
        check(plain->format.channels >= 1 && plain->format.frequency >= 1);
        check(!plain->samples.isEmpty() && std::size_t(plain->samples.size()) < size);
        check(plain->samples.size() % plain->format.frameBytes() == 0);
    }

    QString reason;
    const std::optional<DecodedClip> clip = decodeClipFile(file, &decodeWithSoundLibrary, &reason);
    if (!clip) {
        check(!reason.isEmpty());
        return 0;
    }
    const SoundFormat &format = clip->format;
    check(PlayableSound::unplayableReason(format, clip->samples.size()).isEmpty());
    check(PlayableSound::outputFormatFor(format) == format);
    check(clip->samples.size() <= std::size_t(PlayableSound::MaxLength.count()) *
                                          std::size_t(format.frequency) *
                                          std::size_t(format.frameBytes()) +
                                      std::size_t(format.frameBytes()));

    // A voice of a tenth of a second, as the bank has them, converted to what the output plays.
    const SoundFormat voice{SampleFormat::Signed16, 22050, 1};
    const std::vector<std::uint8_t> spoken(2205 * 2, 0x10);
    const std::vector<std::uint8_t> converted = convertSamples(voice, spoken, format);
    check(!converted.empty() && converted.size() % std::size_t(format.frameBytes()) == 0);
    check(converted.size() <=
          std::size_t(format.frequency / 10 + 1) * std::size_t(format.frameBytes()));

    PlayerState player(clip->samples, std::size_t(format.frameBytes()), format.silence());
    const int spokenClip = player.add(converted);
    check(spokenClip == 1);
    std::vector<std::uint8_t> out(4096);
    player.requestPlay(spokenClip);
    for (int i = 0; i < 64 && player.sounding(); ++i)
        player.render(out.data(), out.size());
    return 0;
}
