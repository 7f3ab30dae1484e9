#include "sound/outputs/sdloutput.h"

#include "sound/logging.h"
#include "sound/outputs/sdlaudio.h"

#include <atomic>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// Frames per buffer: a power of two from 64 to 256, at least a `perSecond`th of a second. Short
// enough that a press is heard at once, long enough not to stutter.
Uint16 bufferFramesFor(int frequency, int perSecond)
{
    Uint16 frames = 64;
    while (frames < 256 && frames * perSecond < frequency)
        frames *= 2;
    return frames;
}

// Through PulseAudio (and most other drivers) the buffer is how far the server's queue runs
// ahead of the sound: about 5 ms. Through PipeWire's own driver it is the length of the graph's
// cycle, and a new sound waits for the cycle under way plus the buffer already handed over, so
// it is half that: about 2.5 ms (128 frames at 48 kHz, a usual low-latency cycle).
constexpr int BuffersPerSecond = 200;
constexpr int PipeWireBuffersPerSecond = 400;

class SdlOutput final : public AudioOutput
{
public:
    SdlOutput(const SdlAudio &sdl, PlayerState &player, const SoundFormat &format,
              const QByteArray &appName)
        : m_sdl(sdl), m_player(player), m_format(format)
    {
        // SDL would otherwise turn SIGINT and SIGTERM into events nobody reads, and the program
        // could no longer be ended by logout, kill or a terminal's Ctrl+C.
        m_sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // The name sound settings show for the stream; SDL's PipeWire driver would say "SDL
        // Application".
        if (!appName.isEmpty())
            m_sdl.SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, appName.constData());
    }

    ~SdlOutput() override
    {
        close();
        shutDownDriver();
        m_sdl.TLSCleanup(); // SDL's per-thread data (its error text) of a thread SDL did not start
    }

    const char *name() const override
    {
        return m_audioInitialised ? m_sdl.GetCurrentAudioDriver() : "SDL";
    }

    State state() const override { return m_device != 0 ? State::Running : State::Closed; }

    void observe(OutputObservation &seen) const override
    {
        seen.driverPolls = m_driverPolls;
        if (m_device == 0)
            return;
        seen.reportsPlaying = m_sdl.GetAudioDeviceStatus(m_device) == SDL_AUDIO_PLAYING;
        const Clock::rep filled = m_lastFill.load();
        seen.callbackRan = filled != m_openedAt;
        seen.sinceFill = std::chrono::duration_cast<std::chrono::milliseconds>(
            Clock::now() - Clock::time_point(Clock::duration(filled)));
    }

    // The callback takes the player's request itself.
    void play() override
    {
        if (m_device == 0)
            openAgain();
    }

    void closeOrPause() override { close(); }

    void shutDownDriver() override
    {
        if (m_audioInitialised)
            m_sdl.QuitSubSystem(SDL_INIT_AUDIO);
        m_audioInitialised = false;
    }

    int bufferFrames() const override { return m_bufferFrames; }

private:
    bool openAgain()
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!m_audioInitialised) {
                m_audioInitialised = initAudio();
                // SDL's ALSA driver looks for new devices ten times a second for as long as its
                // audio part runs, closed output or not.
                m_driverPolls =
                    m_audioInitialised && qstrcmp(m_sdl.GetCurrentAudioDriver(), "alsa") == 0;
            }
            if (m_audioInitialised && open()) {
                if (std::exchange(m_failing, false))
                    qCInfo(lcSound, "SDL opened its output again");
                return true;
            }
            // SDL may have settled on another driver while the sound server was away, or keep a
            // dead connection to it: its audio part starts afresh before the second attempt.
            shutDownDriver();
        }
        // Tried again by every key: said once.
        if (!std::exchange(m_failing, true))
            qCInfo(lcSound, "SDL cannot open an output: %s", m_sdl.GetError());
        return false;
    }

    bool initAudio()
    {
        // Where PipeWire serves the sound, its own protocol is used, not the PulseAudio one SDL
        // picks first: PipeWire's PulseAudio layer keeps three of its 5 ms requests queued ahead
        // of a stream (about 16 ms before a new sample is heard), its own streams one graph
        // cycle. A PipeWire that has no output of its own (one that only serves video next to
        // PulseAudio) is passed over. A driver named in SDL_AUDIODRIVER is left as it is: the
        // hint is refused.
        if (m_sdl.SetHint(SDL_HINT_AUDIODRIVER, "pipewire")) {
            m_pipeWire = m_sdl.InitSubSystem(SDL_INIT_AUDIO) == 0;
            if (m_pipeWire && m_sdl.GetNumAudioDevices(0) > 0) {
                logDriver();
                return true;
            }
            if (m_pipeWire)
                m_sdl.QuitSubSystem(SDL_INIT_AUDIO);
            m_pipeWire = false;
            m_sdl.SetHint(SDL_HINT_AUDIODRIVER, ""); // SDL's own order of drivers
        }
        if (m_sdl.InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        logDriver();
        return true;
    }

    void logDriver()
    {
        const QByteArray driver = m_sdl.GetCurrentAudioDriver();
        if (driver != m_loggedDriver)
            qCInfo(lcSound, "SDL plays through its %s driver", driver.constData());
        m_loggedDriver = driver;
    }

    bool open()
    {
        SDL_AudioSpec wanted{};
        wanted.freq = m_format.frequency;
        wanted.format = sdlSampleFormat(m_format.sample);
        wanted.channels = Uint8(m_format.channels);
        wanted.samples = bufferFramesFor(m_format.frequency,
                                         m_pipeWire ? PipeWireBuffersPerSecond : BuffersPerSecond);
        wanted.callback = &SdlOutput::fill;
        wanted.userdata = this;
        SDL_AudioSpec granted{};
        m_openedAt = Clock::now().time_since_epoch().count();
        m_lastFill = m_openedAt;
        // No changes allowed: SDL converts the clip's own format to whatever the device needs,
        // so the player can hand out its bytes as they are.
        const SDL_AudioDeviceID opened = m_sdl.OpenAudioDevice(nullptr, 0, &wanted, &granted, 0);
        if (opened == 0)
            return false;
        m_bufferFrames = granted.samples;
        m_device = opened;
        m_sdl.PauseAudioDevice(opened, 0);
        return true;
    }

    void close()
    {
        if (m_device != 0)
            m_sdl.CloseAudioDevice(std::exchange(m_device, 0));
    }

    static void SDLCALL fill(void *self, Uint8 *stream, int length)
    {
        auto *output = static_cast<SdlOutput *>(self);
        output->m_lastFill.store(Clock::now().time_since_epoch().count(),
                                 std::memory_order_relaxed);
        output->m_player.render(stream, std::size_t(length));
    }

    const SdlAudio &m_sdl;
    PlayerState &m_player;
    const SoundFormat m_format;
    SDL_AudioDeviceID m_device = 0;
    int m_bufferFrames = 0;
    std::atomic<Clock::rep> m_lastFill{0}; // SDL's thread writes it
    Clock::rep m_openedAt = 0;
    bool m_audioInitialised = false;
    bool m_pipeWire = false;    // SDL runs its PipeWire driver
    bool m_driverPolls = false; // see openAgain()
    bool m_failing = false;     // the last opening failed, and the log said so
    QByteArray m_loggedDriver;
};

} // namespace

std::unique_ptr<AudioOutput> openSdlOutput(PlayerState &player, const SoundFormat &format,
                                           const QByteArray &appName)
{
    const SdlAudio *sdl = sdlAudio(nullptr);
    if (sdl == nullptr)
        return nullptr;
    return std::make_unique<SdlOutput>(*sdl, player, format, appName);
}
