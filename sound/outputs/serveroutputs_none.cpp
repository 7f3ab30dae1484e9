#include "sound/outputs/serveroutputs.h"

// Windows: the system's own shared output, through SDL.
namespace {

ServerOpening none()
{
    return {nullptr, ServerOpening::Outcome::NoLibrary,
            QByteArrayLiteral("no sound server client on this system")};
}

} // namespace

ServerOpening openPulseOutput(PlayerState &, const SoundFormat &, const QByteArray &,
                              std::chrono::milliseconds, bool)
{
    return none();
}

ServerOpening openPipeWireOutput(PlayerState &, const SoundFormat &, const QByteArray &,
                                 std::chrono::milliseconds)
{
    return none();
}
