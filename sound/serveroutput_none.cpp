#include "sound/serveroutput.h"

// Windows: the system's own shared output, through SDL.
std::unique_ptr<ServerOutput> openServerOutput(ClipCursor &, const SDL_AudioSpec &,
                                               const QByteArray &, std::chrono::milliseconds)
{
    return nullptr;
}
