#pragma once

#include "sound/audiooutput.h"
#include "sound/playerstate.h"
#include "sound/soundformat.h"

#include <QByteArray>

#include <memory>
#include <optional>

// The operating system's own shared output, where the program feeds it itself: Windows' audio
// engine (WASAPI), event-driven, at the device's own rate. Elsewhere there is none, and the
// sound servers' outputs or SDL carry the sound.
struct SystemOpening final
{
    std::unique_ptr<AudioOutput> output; // null when it did not open
    bool exists = false;                 // the system has such an output at all
    QByteArray said;                     // how it opened, or why it did not, for the log
};

// The stream plays `format`, the player's; the device's own mix format (systemMixFormat())
// plays without any conversion on the way.
SystemOpening openSystemOutput(PlayerState &player, const SoundFormat &format);

// The format the default output device mixes in, when the system output knows it: clips
// converted to it once, when they are loaded, play as they are.
std::optional<SoundFormat> systemMixFormat();
