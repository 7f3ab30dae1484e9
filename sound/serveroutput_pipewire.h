#pragma once

#include "sound/serveroutput.h"

// The key sound through PipeWire's own stream interface: a stream that asks for a short graph
// cycle and renders the clip into each cycle while keys come, and is set inactive (no cycles,
// no wake-ups) after a quiet while. Null when PipeWire's library or server is missing, or the
// stream is not linked to an output within `timeout`.
std::unique_ptr<ServerOutput> openPipeWireOutput(ClipCursor &cursor, const SDL_AudioSpec &format,
                                                 const QByteArray &appName,
                                                 std::chrono::milliseconds timeout);
