/*
 * Binds SDL's functions into one process-wide table at run time and uses that table to turn WAV
 * bytes into raw samples. A decode fetches the table, lets SDL parse the clip, maps SDL's format
 * code back to a SampleFormat and copies the samples into the caller's vector. Both format
 * conversions rest on a single mapping, so they agree in either direction. A failed decode returns
 * false with a Japanese reason for the caller.
 */
#include "sound/outputs/sdlaudio.h"

#include "sound/clipdecode.h"
#include "sound/logging.h"
#include "sound/outputs/runtimelibrary.h"

#include <optional>

namespace {

// Each field is looked up under its own name with SDL's prefix, so the two cannot drift.
void findSdlFunctions(SdlAudio &functions, RuntimeSymbols &find)
{
// GetError becomes find(functions.GetError, "SDL_GetError"). A field of SdlAudio not listed below
// would stay null while the lookup still counted as complete.
#define POMU_FIND_SDL(field) find(functions.field, "SDL_" #field)
    POMU_FIND_SDL(GetError);
    POMU_FIND_SDL(SetHint);
    POMU_FIND_SDL(InitSubSystem);
    POMU_FIND_SDL(QuitSubSystem);
    POMU_FIND_SDL(GetCurrentAudioDriver);
    POMU_FIND_SDL(TLSCleanup);
    POMU_FIND_SDL(RWFromConstMem);
    POMU_FIND_SDL(LoadWAV_RW);
    POMU_FIND_SDL(FreeWAV);
    POMU_FIND_SDL(GetNumAudioDevices);
    POMU_FIND_SDL(OpenAudioDevice);
    POMU_FIND_SDL(PauseAudioDevice);
    POMU_FIND_SDL(GetAudioDeviceStatus);
    POMU_FIND_SDL(CloseAudioDevice);
#undef POMU_FIND_SDL
}

} // namespace

const SdlAudio *sdlAudio(QString *error)
{
    // Never freed, as the library is never unloaded: no static destructor runs under the
    // output's thread.
    static const auto *const loaded = new RuntimeFunctions<SdlAudio>(loadRuntimeFunctions<SdlAudio>(
        QStringLiteral(POMU_SDL_LIBRARY), POMU_SDL_LIBRARY_VERSION, &findSdlFunctions));
    // The outcome of the first call is kept, failure included, so a library installed later is not
    // noticed until the program restarts. The log line and the text are produced only for callers
    // that pass `error`.
    if (!loaded->table && error != nullptr) {
        const RuntimeLookup &lookup = loaded->lookup;
        // The system's words for it are English: for the log, not for the parent.
        if (!lookup.loadFailure.isEmpty())
            qCInfo(lcSound).noquote() << "SDL2 cannot be loaded:" << lookup.loadFailure;
        else
            qCInfo(lcSound) << "SDL2 has no" << lookup.missing;
        *error = !lookup.loadFailure.isEmpty()
                     ? QStringLiteral("音声ライブラリ SDL2 を読み込めません（インストールされて"
                                      "いないか、壊れています）")
                     : QStringLiteral("音声ライブラリ SDL2 が古すぎます");
    }
    return loaded->table ? &*loaded->table : nullptr;
}

SDL_AudioFormat sdlSampleFormat(SampleFormat sample)
{
    switch (sample) {
    case SampleFormat::Unsigned8:
        return AUDIO_U8;
    case SampleFormat::Signed16:
        return AUDIO_S16LSB;
    case SampleFormat::Signed32:
        return AUDIO_S32LSB;
    case SampleFormat::Float32:
        return AUDIO_F32LSB;
    }
    // Reached only by a value outside the enumeration. With no default label, compilers can warn
    // when an enumerator is added without a case.
    return AUDIO_S16LSB;
}

std::optional<SampleFormat> sampleFormatFromSdl(SDL_AudioFormat format)
{
    // Searches the forward mapping for a match: AUDIO_S16LSB is found at the second try, while
    // big-endian AUDIO_S16MSB matches none and gives nullopt. A new SampleFormat must be added to
    // this list too.
    for (const SampleFormat sample : {SampleFormat::Unsigned8, SampleFormat::Signed16,
                                      SampleFormat::Signed32, SampleFormat::Float32}) {
        if (sdlSampleFormat(sample) == format)
            return sample;
    }
    return std::nullopt;
}

bool decodeWithSoundLibrary(const QByteArray &wave, std::size_t maxBytes, SoundFormat *format,
                            std::vector<std::uint8_t> *samples, QString *reason)
{
    // `reason` must not be null: the failures further down write to it unchecked.
    const SdlAudio *sdl = sdlAudio(reason);
    if (sdl == nullptr)
        return false;
    SDL_RWops *source = sdl->RWFromConstMem(wave.constData(), int(wave.size()));
    if (source == nullptr) {
        qCInfo(lcSound, "SDL cannot read the clip: %s", sdl->GetError());
        *reason = QStringLiteral("メモリが足りないため読み込めません");
        return false;
    }
    SDL_AudioSpec decoded{};
    Uint8 *buffer = nullptr;
    Uint32 length = 0;
    // The 1 hands `source` to SDL, which closes it even when decoding fails.
    if (sdl->LoadWAV_RW(source, 1, &decoded, &buffer, &length) == nullptr) {
        qCInfo(lcSound, "SDL cannot decode the clip: %s", sdl->GetError());
        *reason =
            QStringLiteral("音声ファイル（WAV）として読めません（形式が違うか、壊れています）");
        return false;
    }
    const std::optional<SampleFormat> sample = sampleFormatFromSdl(decoded.format);
    // A clip of exactly maxBytes is still accepted.
    const bool fits = length <= maxBytes;
    if (sample && fits)
        samples->assign(buffer, buffer + length);
    // The samples are copied by now, so SDL's buffer is released once, ahead of both rejections.
    // Those leave `format` and `samples` untouched.
    sdl->FreeWAV(buffer);
    if (!sample) {
        *reason = QStringLiteral("この音声形式には対応していません");
        return false;
    }
    if (!fits) {
        *reason =
            QStringLiteral("音のデータが大きすぎます（%1 MB まで）").arg(maxBytes / (1024 * 1024));
        return false;
    }
    *format = SoundFormat{*sample, decoded.freq, decoded.channels};
    return true;
}
