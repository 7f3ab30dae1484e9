#pragma once

#include "sound/audiooutput.h"
#include "sound/playerstate.h"
#include "sound/soundformat.h"

#include <QByteArray>

#include <memory>

// The player's sound through SDL's audio device, in the clip's own format (SDL converts it to the
// device's). The device is opened by play() with a buffer of a few milliseconds and closed after
// a quiet while; SDL's audio part starts with it and, for a driver that polls for devices while
// it runs, stops with it. Null when the sound library is missing.
std::unique_ptr<AudioOutput> openSdlOutput(PlayerState &player, const SoundFormat &format,
                                           const QByteArray &appName);
