#include "sound/outputs/systemoutput.h"

// Linux: the sound servers carry the sound, each in the clip's own format.
SystemOpening openSystemOutput(PlayerState &, const SoundFormat &)
{
    return {nullptr, false, QByteArrayLiteral("no output of the system's own")};
}

std::optional<SoundFormat> systemMixFormat()
{
    return std::nullopt;
}
