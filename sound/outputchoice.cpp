/*
 * Picks the way the sound goes out at the first open() and keeps to it. That call takes SDL when
 * SDL_AUDIODRIVER is set, otherwise what openServer() manages to open, and SDL again if that is
 * nothing. Later calls retry the chosen route alone, so a null result means trying again at a
 * later key, not falling back. deviceFormat() is static and shares no state with the chooser, so
 * it repeats the environment test to agree with the route.
 */
#include "sound/outputchoice.h"

#include "sound/logging.h"
#include "sound/outputs/sdloutput.h"
#include "sound/outputs/serveroutputs.h"
#include "sound/outputs/systemoutput.h"
#include "sound/playablesound.h"

std::optional<SoundFormat> OutputChooser::deviceFormat(const SoundFormat &clip)
{
    if (qEnvironmentVariableIsSet("SDL_AUDIODRIVER"))
        return std::nullopt;
    std::optional<SoundFormat> mix = systemMixFormat();
    // Windows mixes the channels of a clip into more speakers than two itself: a mono "pom" is
    // not copied to every one of them, the bass channel included.
    if (mix && mix->channels > PlayableSound::MaxOutputChannels)
        mix->channels = clip.channels;
    // With a six-channel mix and a mono clip this is the mix's format with one channel; a stereo
    // mix is returned as it is.
    return mix;
}

OutputChooser::OutputChooser(PlayerState &player, const SoundFormat &format, QByteArray appName)
    : m_player(player), m_format(format), m_appName(std::move(appName))
{}

std::unique_ptr<AudioOutput> OutputChooser::open()
{
    if (m_route == Route::Undecided) {
        if (qEnvironmentVariableIsSet("SDL_AUDIODRIVER")) {
            qCInfo(lcSound, "SDL_AUDIODRIVER is set (\"%s\"): the sound goes through SDL",
                   qgetenv("SDL_AUDIODRIVER").constData());
            m_route = Route::Sdl; // a driver named for SDL is used as named
        } else if (Opened server = openServer(); server.output) {
            qCInfo(lcSound, "the sound goes to %s: %s", server.output->name(),
                   server.why.constData());
            m_route = Route::Server;
            return std::move(server.output);
        } else {
            qCInfo(lcSound, "nothing but SDL takes the sound (%s): it goes through SDL",
                   server.why.constData());
            // Control goes on to the SDL branch below, so the first call still opens an output.
            m_route = Route::Sdl;
        }
    }
    if (m_route == Route::Sdl) {
        std::unique_ptr<AudioOutput> sdl = openSdlOutput(m_player, m_format, m_appName);
        if (!sdl && !std::exchange(m_failing, true))
            qCInfo(lcSound, "the sound library SDL cannot be loaded: no sound");
        return sdl;
    }
    Opened server = openServer();
    if (!server.output) {
        // Tried again by every key while the server is away: said once.
        if (!std::exchange(m_failing, true))
            qCInfo(lcSound, "the sound server's output cannot be opened: %s",
                   server.why.constData());
        return nullptr;
    }
    // Clearing the flag here lets the next failed opening be logged again.
    if (std::exchange(m_failing, false))
        qCInfo(lcSound, "the sound goes to %s again: %s", server.output->name(),
               server.why.constData());
    return std::move(server.output);
}

// Each server attempt gets its own ServerOpenWait: the longest path (PulseAudio, PipeWire, then
// its PulseAudio layer) is allowed 3 x 2000 ms, spent on the output's thread.
OutputChooser::Opened OutputChooser::openServer()
{
    // A system output that exists settles the matter even when it did not open: no server is
    // tried, and the null output sends the first opening to SDL and a later one to another try.
    if (SystemOpening system = openSystemOutput(m_player, m_format); system.exists)
        return {std::move(system.output), std::move(system.said)};
    using Outcome = ServerOpening::Outcome;
    ServerOpening pulse = openPulseOutput(m_player, m_format, m_appName, ServerOpenWait, false);
    switch (pulse.outcome) {
    case Outcome::Opened:
        return {std::move(pulse.output), QByteArrayLiteral("PulseAudio answers")};
    case Outcome::Failed:
        return {nullptr, QByteArrayLiteral("PulseAudio: ") + pulse.failure};
    case Outcome::NoLibrary: {
        // There is no PulseAudio layer to turn to in this case, since it is reached through the
        // same client library that was not found.
        ServerOpening own = openPipeWireOutput(m_player, m_format, m_appName, ServerOpenWait);
        return {std::move(own.output),
                own.output ? QByteArrayLiteral("no PulseAudio client library, PipeWire answers")
                           : pulse.failure + ", PipeWire: " + own.failure};
    }
    case Outcome::PipeWireAnswered:
        break;
    }
    ServerOpening own = openPipeWireOutput(m_player, m_format, m_appName, ServerOpenWait);
    if (own.output)
        return {std::move(own.output), QByteArrayLiteral("PipeWire answers, its own stream")};
    // PipeWire's own interface missing or refused: its PulseAudio layer still takes the clip
    // over the queue, a few milliseconds later than its own interface would.
    ServerOpening layer = openPulseOutput(m_player, m_format, m_appName, ServerOpenWait, true);
    return {std::move(layer.output),
            "PipeWire answers, its own stream failed (" + own.failure +
                (layer.output ? QByteArrayLiteral("), its PulseAudio layer")
                              : "), its PulseAudio layer too: " + layer.failure)};
}
