#pragma once

#include "sound/audiooutput.h"
#include "sound/playerstate.h"
#include "sound/soundformat.h"

#include <QByteArray>

#include <chrono>
#include <memory>
#include <optional>

// Which way the player's sound goes out. On Windows, the system's own audio engine (WASAPI), at
// the device's own rate; where PipeWire serves the sound, its own stream interface (one graph
// cycle before a new sound, against some 16 ms through its PulseAudio layer); where PulseAudio
// does, its protocol; SDL's device where none of them opens, and always where SDL_AUDIODRIVER
// names a driver. Chosen at the first opening and kept: a sound server that restarts, or a
// device that comes back, is waited for, not passed over for a driver that would go around it.
//
// The output's thread only.
class OutputChooser final
{
public:
    // How long connecting to the sound server and opening a stream on it may take.
    static constexpr std::chrono::milliseconds ServerOpenWait{2000};

    OutputChooser(PlayerState &player, const SoundFormat &format, QByteArray appName);

    // Any thread: the format to convert a clip decoded in `clip` to, and every clip after it,
    // when the output chosen plays at the device's own rate and format (the system's own
    // output); none when it plays the clip's own.
    static std::optional<SoundFormat> deviceFormat(const SoundFormat &clip);

    // Null when the output chosen cannot be opened now.
    std::unique_ptr<AudioOutput> open();

private:
    struct Opened final
    {
        std::unique_ptr<AudioOutput> output;
        QByteArray why; // for the log
    };
    Opened openServer();

    enum class Route { Undecided, Server, Sdl };

    PlayerState &m_player;
    const SoundFormat m_format;
    const QByteArray m_appName;
    Route m_route = Route::Undecided;
    bool m_failing = false; // the last opening failed, and the log said so
};
