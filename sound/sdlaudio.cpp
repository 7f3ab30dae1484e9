/*
 * Loads the SDL2 library and looks up its functions once for the whole program. load() gives
 * either the full table or an error text, and sdlAudio() keeps that result in a static and hands
 * it out on every call. A failure is kept too, so it is not tried again.
 */
#include "sound/sdlaudio.h"

#include <QLibrary>

#include <optional>

namespace {

// Either the table or the reason there is none.
struct Loaded final
{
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
    // The cast takes its type from the field being filled. Only the first missing name is
    // reported; later ones leave the message alone.
    const auto find = [&](auto &function, const char *name) {
        function =
            reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
        if (function == nullptr && complete) {
            complete = false;
            loaded.error = QStringLiteral("音声ライブラリ SDL2 が古すぎます（%1 がありません）")
                               .arg(QLatin1StringView(name));
        }
    };
    // Each field is looked up under its own name with SDL's prefix, so the two cannot drift.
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
    // A partly filled table is never handed out, so callers need not test single functions for
    // null.
    if (complete)
        loaded.functions = functions;
    return loaded;
}

} // namespace

const SdlAudio *sdlAudio(QString *error)
{
    // C++ runs this initialisation once even when several threads arrive together; the others wait
    // for it.
    static const Loaded loaded = load();
    if (!loaded.functions && error != nullptr)
        *error = loaded.error;
    return loaded.functions ? &*loaded.functions : nullptr;
}
