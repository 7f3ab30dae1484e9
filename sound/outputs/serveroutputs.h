#pragma once

#include "sound/audiooutput.h"
#include "sound/playerstate.h"
#include "sound/soundformat.h"

#include <QByteArray>

#include <chrono>
#include <memory>

// The player's sound fed to a sound server through the server's own client library, each waiting
// at most `timeout` for the server to connect and link the stream. Linux only: elsewhere nothing
// opens.
struct ServerOpening final
{
    enum class Outcome {
        Opened,
        NoLibrary,        // the server's client library is not installed
        PipeWireAnswered, // PulseAudio's protocol was answered by PipeWire's PulseAudio layer
        Failed,
    };

    std::unique_ptr<AudioOutput> output; // null unless Opened
    Outcome outcome = Outcome::Failed;
    QByteArray failure; // why nothing was opened, for the log
};

// PulseAudio's protocol: a stream kept with a long queue of silence that the server plays on by
// itself, and the clip the player chose written over it from where the server is about to read
// when a key comes. A key is heard after the server's own short delay, whatever the queue's
// length, and the program wakes a few times a second while the stream runs instead of hundreds.
// PipeWire's PulseAudio layer has no rewinding queue to write into: `evenOnPipeWire` false
// only finds out who answers there.
ServerOpening openPulseOutput(PlayerState &player, const SoundFormat &format,
                              const QByteArray &appName, std::chrono::milliseconds timeout,
                              bool evenOnPipeWire);

// PipeWire's own stream interface: a stream that asks for a short graph cycle and renders the
// player's sound into each cycle while keys come, and is set inactive (no cycles, no wake-ups)
// after a quiet while. Ready once it is linked to an output.
ServerOpening openPipeWireOutput(PlayerState &player, const SoundFormat &format,
                                 const QByteArray &appName, std::chrono::milliseconds timeout);
