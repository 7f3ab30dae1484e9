#include "sound/outputs/serveroutputs.h"

// Windows: no sound server; the system's own output (systemoutput.h) or SDL carries the sound.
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
