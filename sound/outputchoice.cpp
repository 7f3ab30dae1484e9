#include "sound/outputchoice.h"

#include "sound/sdloutput.h"
#include "sound/serveroutputs.h"

OutputChooser::OutputChooser(ClipCursor &cursor, const SoundFormat &format, QByteArray appName)
    : m_cursor(cursor), m_format(format), m_appName(std::move(appName))
{}

std::unique_ptr<AudioOutput> OutputChooser::open()
{
    if (m_route == Route::Undecided) {
        if (qEnvironmentVariableIsSet("SDL_AUDIODRIVER")) {
            m_route = Route::Sdl; // a driver named for SDL is used as named
        } else if (std::unique_ptr<AudioOutput> server = openServer()) {
            m_route = Route::Server;
            return server;
        } else {
            m_route = Route::Sdl;
        }
    }
    if (m_route == Route::Server)
        return openServer();
    return openSdlOutput(m_cursor, m_format, m_appName);
}

std::unique_ptr<AudioOutput> OutputChooser::openServer()
{
    using Outcome = ServerOpening::Outcome;
    ServerOpening pulse = openPulseOutput(m_cursor, m_format, m_appName, ServerOpenWait, false);
    switch (pulse.outcome) {
    case Outcome::Opened:
        return std::move(pulse.output);
    case Outcome::Failed:
        return nullptr;
    case Outcome::NoLibrary:
        return std::move(openPipeWireOutput(m_cursor, m_format, m_appName, ServerOpenWait).output);
    case Outcome::PipeWireAnswered:
        break;
    }
    if (ServerOpening own = openPipeWireOutput(m_cursor, m_format, m_appName, ServerOpenWait);
        own.output)
        return std::move(own.output);
    // PipeWire's own interface missing or refused: its PulseAudio layer still takes the clip
    // over the queue, a few milliseconds later than its own interface would.
    return std::move(openPulseOutput(m_cursor, m_format, m_appName, ServerOpenWait, true).output);
}
