#pragma once

#include "sound/audiooutput.h"
#include "sound/playerstate.h"
#include "sound/soundformat.h"

#include <QByteArray>

#include <chrono>
#include <memory>

// Which way the player's sound goes out. Where PipeWire serves the sound, its own stream
// interface (one graph cycle before a new sound, against some 16 ms through its PulseAudio
// layer); where PulseAudio does, its protocol; SDL's device where neither answers, and always
// where SDL_AUDIODRIVER names a driver. Chosen at the first opening and kept: a sound server that
// restarts is waited for, not passed over for a driver that would go around it.
//
// The output's thread only.
class OutputChooser final
{
public:
    // How long connecting to the sound server and opening a stream on it may take.
    static constexpr std::chrono::milliseconds ServerOpenWait{2000};

    OutputChooser(PlayerState &player, const SoundFormat &format, QByteArray appName);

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
