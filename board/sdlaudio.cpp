/*
 * Loads SDL2 at run time and hands out a table of its audio functions, so a missing or too old
 * library becomes an error message for the caller. The first sdlAudio() call does the work, and
 * its outcome, good or bad, serves every later call.
 */
#include "board/sdlaudio.h"

#include <QLibrary>

#include <optional>

namespace {

struct Loaded final
{
    // Empty unless every function was found; `error` then says why.
    std::optional<SdlAudio> functions;
    QString error;
};

Loaded load()
{
    // Never unloaded: the output's thread may still be inside SDL when the program ends.
    static QLibrary library(QStringLiteral(POMU_SDL_LIBRARY), POMU_SDL_LIBRARY_VERSION);
    Loaded loaded;
    if (!library.load()) {
        loaded.error =
            QStringLiteral("音声ライブラリ SDL2 を読み込めません（%1）").arg(library.errorString());
        return loaded;
    }
    SdlAudio functions{};
    bool complete = true;
    // Casts each address to its field's own pointer type. Only the first missing name is reported:
    // if SDL_SetHint and SDL_FreeWAV were both absent, the message would name SDL_SetHint.
    const auto find = [&](auto &function, const char *name) {
        function =
            reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
        if (function == nullptr && complete) {
            complete = false;
            loaded.error = QStringLiteral("音声ライブラリ SDL2 が古すぎます（%1 がありません）")
                               .arg(QLatin1StringView(name));
        }
    };
    find(functions.GetError, "SDL_GetError");
    find(functions.SetHint, "SDL_SetHint");
    find(functions.InitSubSystem, "SDL_InitSubSystem");
    find(functions.QuitSubSystem, "SDL_QuitSubSystem");
    find(functions.TLSCleanup, "SDL_TLSCleanup");
    find(functions.RWFromConstMem, "SDL_RWFromConstMem");
    find(functions.LoadWAV_RW, "SDL_LoadWAV_RW");
    find(functions.FreeWAV, "SDL_FreeWAV");
    find(functions.GetNumAudioDevices, "SDL_GetNumAudioDevices");
    find(functions.OpenAudioDevice, "SDL_OpenAudioDevice");
    find(functions.PauseAudioDevice, "SDL_PauseAudioDevice");
    find(functions.GetAudioDeviceStatus, "SDL_GetAudioDeviceStatus");
    find(functions.CloseAudioDevice, "SDL_CloseAudioDevice");
    // All or nothing, so callers need not check single pointers for null.
    if (complete)
        loaded.functions = functions;
    return loaded;
}

} // namespace

const SdlAudio *sdlAudio(QString *error)
{
    static const Loaded loaded = load();
    if (!loaded.functions && error != nullptr)
        *error = loaded.error;
    // Points into the static above: callers share it and must not delete it.
    return loaded.functions ? &*loaded.functions : nullptr;
}
