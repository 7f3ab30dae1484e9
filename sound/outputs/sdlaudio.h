#pragma once

// Private to the outputs (and their tests): nothing else includes SDL's header.
#include "sound/soundformat.h"

#include <QString>

#include <SDL.h>

#include <optional>

// The SDL functions the key sound uses, looked up in the SDL library at run time instead of
// being linked. SDL brings some thirty libraries of its own (sound servers, codecs, display
// protocols); linked, every start would load and resolve them all before main(), on the way to
// the first window. Looked up, they are loaded by the sound output's own thread once the window
// is up, and stay out of the program's global symbol scope.
struct SdlAudio final
{
    decltype(&SDL_GetError) GetError;
    decltype(&SDL_SetHint) SetHint;
    decltype(&SDL_InitSubSystem) InitSubSystem;
    decltype(&SDL_QuitSubSystem) QuitSubSystem;
    decltype(&SDL_GetCurrentAudioDriver) GetCurrentAudioDriver;
    decltype(&SDL_TLSCleanup) TLSCleanup;
    decltype(&SDL_RWFromConstMem) RWFromConstMem;
    decltype(&SDL_LoadWAV_RW) LoadWAV_RW;
    decltype(&SDL_FreeWAV) FreeWAV;
    decltype(&SDL_GetNumAudioDevices) GetNumAudioDevices;
    decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
    decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
    decltype(&SDL_GetAudioDeviceStatus) GetAudioDeviceStatus;
    decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
};

// Loads the library on the first call, from whichever thread makes it; later calls return the
// same table. Returns null when the library or one of its functions is missing, and then sets
// `error` (if given) to the reason, in Japanese.
const SdlAudio *sdlAudio(QString *error);

// The sound library's name for each sample format, and back (nothing for formats the program
// never decodes to).
SDL_AudioFormat sdlSampleFormat(SampleFormat sample);
std::optional<SampleFormat> sampleFormatFromSdl(SDL_AudioFormat format);
