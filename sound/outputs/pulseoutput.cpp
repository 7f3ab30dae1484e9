// PulseAudio's protocol, used where PulseAudio serves the sound.
#include "sound/outputs/serveroutputs.h"

#include "core/programfiles.h"
#include "sound/outputs/runtimelibrary.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// The PulseAudio client library, looked up at run time like SDL: linked, it would be loaded
// before main() on the way to the first window. PipeWire's PulseAudio layer speaks the same
// protocol.
struct PulseLibrary final
{
    decltype(&pa_mainloop_new) mainloop_new;
    decltype(&pa_mainloop_free) mainloop_free;
    decltype(&pa_mainloop_get_api) mainloop_get_api;
    decltype(&pa_mainloop_prepare) mainloop_prepare;
    decltype(&pa_mainloop_poll) mainloop_poll;
    decltype(&pa_mainloop_dispatch) mainloop_dispatch;
    decltype(&pa_mainloop_iterate) mainloop_iterate;
    decltype(&pa_context_new) context_new;
    decltype(&pa_context_connect) context_connect;
    decltype(&pa_context_get_state) context_get_state;
    decltype(&pa_context_errno) context_errno;
    decltype(&pa_strerror) strerror;
    decltype(&pa_context_get_server_info) context_get_server_info;
    decltype(&pa_context_disconnect) context_disconnect;
    decltype(&pa_context_unref) context_unref;
    decltype(&pa_stream_new) stream_new;
    decltype(&pa_stream_connect_playback) stream_connect_playback;
    decltype(&pa_stream_get_state) stream_get_state;
    decltype(&pa_stream_get_buffer_attr) stream_get_buffer_attr;
    decltype(&pa_stream_writable_size) stream_writable_size;
    decltype(&pa_stream_write) stream_write;
    decltype(&pa_stream_cork) stream_cork;
    decltype(&pa_stream_disconnect) stream_disconnect;
    decltype(&pa_stream_unref) stream_unref;
    decltype(&pa_operation_unref) operation_unref;
};

// Each field is looked up under its own name with the library's prefix, so the two cannot drift.
void findPulseFunctions(PulseLibrary &functions, RuntimeSymbols &find)
{
#define POMU_FIND_PA(field) find(functions.field, "pa_" #field)
    POMU_FIND_PA(mainloop_new);
    POMU_FIND_PA(mainloop_free);
    POMU_FIND_PA(mainloop_get_api);
    POMU_FIND_PA(mainloop_prepare);
    POMU_FIND_PA(mainloop_poll);
    POMU_FIND_PA(mainloop_dispatch);
    POMU_FIND_PA(mainloop_iterate);
    POMU_FIND_PA(context_new);
    POMU_FIND_PA(context_connect);
    POMU_FIND_PA(context_get_state);
    POMU_FIND_PA(context_errno);
    POMU_FIND_PA(strerror);
    POMU_FIND_PA(context_get_server_info);
    POMU_FIND_PA(context_disconnect);
    POMU_FIND_PA(context_unref);
    POMU_FIND_PA(stream_new);
    POMU_FIND_PA(stream_connect_playback);
    POMU_FIND_PA(stream_get_state);
    POMU_FIND_PA(stream_get_buffer_attr);
    POMU_FIND_PA(stream_writable_size);
    POMU_FIND_PA(stream_write);
    POMU_FIND_PA(stream_cork);
    POMU_FIND_PA(stream_disconnect);
    POMU_FIND_PA(stream_unref);
    POMU_FIND_PA(operation_unref);
#undef POMU_FIND_PA
}

const PulseLibrary *pulseLibrary()
{
    static const std::optional<PulseLibrary> loaded =
        loadRuntimeFunctions<PulseLibrary>(QStringLiteral("pulse"), 0, &findPulseFunctions).table;
    return loaded ? &*loaded : nullptr;
}

std::optional<pa_sample_format_t> sampleFormat(SampleFormat format)
{
    switch (format) {
    case SampleFormat::Unsigned8:
        return PA_SAMPLE_U8;
    case SampleFormat::Signed16:
        return PA_SAMPLE_S16LE;
    case SampleFormat::Signed32:
        return PA_SAMPLE_S32LE;
    case SampleFormat::Float32:
        return PA_SAMPLE_FLOAT32LE;
    }
    return std::nullopt;
}

using Clock = std::chrono::steady_clock;

// How much the server keeps ready to play ahead of the sound card for this stream: a new clip
// waits this long. The queue of silence behind it is refilled each quarter of a second.
constexpr std::chrono::microseconds ServerLatency{2000};
constexpr std::chrono::milliseconds RefillEvery{250};
constexpr std::size_t MaxQueueBytes = 4 * 1024 * 1024;

enum class Opened { Yes, No, PipeWire };

class PulseOutput final : public AudioOutput
{
public:
    PulseOutput(const PulseLibrary &pa, PlayerState &player, const SoundFormat &format)
        : m_pa(pa), m_player(player), m_frameBytes(format.frameBytes()), m_rate(format.frequency),
          m_silence(format.silence()), m_wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    {}

    ~PulseOutput() override
    {
        if (m_stream != nullptr) {
            m_pa.stream_disconnect(m_stream);
            m_pa.stream_unref(m_stream);
        }
        if (m_context != nullptr) {
            m_pa.context_disconnect(m_context);
            m_pa.context_unref(m_context);
        }
        if (m_loop != nullptr)
            m_pa.mainloop_free(m_loop);
        if (m_wakeFd >= 0)
            ::close(m_wakeFd);
    }

    // Opened::PipeWire: the server is PipeWire's PulseAudio layer, and nothing was opened.
    // Opened::No: failure() says why.
    Opened open(const SoundFormat &format, const QByteArray &appName,
                std::chrono::milliseconds timeout, bool evenOnPipeWire)
    {
        const std::optional<pa_sample_format_t> sample = sampleFormat(format.sample);
        if (!sample || format.channels < 1 || format.channels > int(PA_CHANNELS_MAX))
            return fail("the clip's format is not one PulseAudio takes");
        if (m_wakeFd < 0)
            return fail("no eventfd");
        m_loop = m_pa.mainloop_new();
        if (m_loop == nullptr)
            return fail("no main loop");
        // The loop's own wake-up (pa_mainloop_wakeup) is emptied by every pa_mainloop_prepare(),
        // so one given after the caller last looked for work and before the loop prepares would
        // be lost, and a paused stream would then sleep on. This one stays set until the loop
        // has run its callback after a poll.
        pa_mainloop_api *api = m_pa.mainloop_get_api(m_loop);
        if (api->io_new(
                api, m_wakeFd, PA_IO_EVENT_INPUT,
                [](pa_mainloop_api *, pa_io_event *, int fd, pa_io_event_flags_t, void *) {
                    eventfd_t woken;
                    eventfd_read(fd, &woken);
                },
                nullptr) == nullptr)
            return fail("no io event");
        const QByteArray name = appName.isEmpty() ? programName.toUtf8() : appName;
        m_context = m_pa.context_new(api, name.constData());
        if (m_context == nullptr)
            return fail("no context");
        if (m_pa.context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return failWithError("cannot connect");
        const Clock::time_point deadline = Clock::now() + timeout;
        if (!runUntil(deadline, [this] { return contextSettled(); }))
            return fail("the server did not answer in time");
        if (m_pa.context_get_state(m_context) != PA_CONTEXT_READY)
            return failWithError("cannot connect");
        if (!evenOnPipeWire) {
            std::optional<bool> pipeWire;
            const auto learn = [](pa_context *, const pa_server_info *info, void *result) {
                *static_cast<std::optional<bool> *>(result) =
                    info != nullptr && info->server_name != nullptr &&
                    std::strstr(info->server_name, "PipeWire") != nullptr;
            };
            if (pa_operation *asked = m_pa.context_get_server_info(m_context, learn, &pipeWire))
                m_pa.operation_unref(asked);
            if (!runUntil(deadline, [&] { return pipeWire.has_value() || !contextSettled(); }))
                return fail("the server did not say who it is in time");
            if (pipeWire.value_or(false))
                return Opened::PipeWire;
        }

        // The server keeps at most 4 MiB queued for a stream (some 40 s of the usual clip): a
        // longer key sound goes through SDL, which hands it out piece by piece; a longer clip
        // added later is cut short.
        const std::size_t queueOfSilence = 4 * std::size_t(format.frequency) * m_frameBytes;
        if (m_player.samples().size() + queueOfSilence > MaxQueueBytes)
            return fail("the clip is longer than a stream's queue");
        m_clipRoom = MaxQueueBytes - queueOfSilence;
        m_clipRoom -= m_clipRoom % m_frameBytes;
        const pa_sample_spec samples{*sample, std::uint32_t(format.frequency),
                                     std::uint8_t(format.channels)};
        m_stream = m_pa.stream_new(m_context, "key sound", &samples, nullptr);
        if (m_stream == nullptr)
            return failWithError("no stream");
        // Without PA_STREAM_ADJUST_LATENCY the server keeps tlength - 2 minreq ahead of the
        // card for this stream and asks for more each minreq: a short delay before a new clip
        // and a long, rarely refilled queue.
        pa_buffer_attr attr{};
        attr.minreq = std::uint32_t(bytesFor(RefillEvery));
        attr.tlength = 2 * attr.minreq + std::uint32_t(bytesFor(ServerLatency));
        attr.maxlength = std::uint32_t(-1);
        attr.prebuf = 0; // plays at once, and an empty queue never stops it
        attr.fragsize = std::uint32_t(-1);
        if (m_pa.stream_connect_playback(m_stream, nullptr, &attr, PA_STREAM_NOFLAGS, nullptr,
                                         nullptr) < 0)
            return failWithError("cannot connect the stream");
        if (!runUntil(deadline, [this] { return streamSettled(); }))
            return fail("the stream was not ready in time");
        if (m_pa.stream_get_state(m_stream) != PA_STREAM_READY)
            return failWithError("cannot connect the stream");
        if (const pa_buffer_attr *granted = m_pa.stream_get_buffer_attr(m_stream))
            m_latencyFrames =
                int((granted->tlength - std::min(granted->tlength, 2 * granted->minreq)) /
                    std::uint32_t(m_frameBytes));
        m_lastAdvance = Clock::now();
        refill();
        flush();
        return Opened::Yes;
    }

    const QByteArray &failure() const { return m_failure; }

    const char *name() const override { return "PulseAudio"; }

    State state() const override { return m_paused ? State::Paused : State::Running; }

    void observe(OutputObservation &seen) const override
    {
        seen.reportsPlaying = !lost();
        seen.reportsLoss = true;
    }

    void play() override
    {
        if (m_paused) {
            // The player stood still while the server did.
            m_lastAdvance = Clock::now();
            cork(false);
        }
        advance();
        // A clip this one cuts off was written ahead too. The queue now ends with the new one,
        // and the server asks for the rest at once (or, after a long clip, a quarter of a
        // second before it ends): refill() covers what was left of the old one with silence.
        // A phrase to follow the clip is written right behind it.
        const PlayerState::Reading reading(m_player);
        if (const std::span<const std::uint8_t> clip = m_player.start(); !clip.empty())
            m_pa.stream_write(m_stream, clip.data(), std::min(clip.size(), m_clipRoom), nullptr, 0,
                              PA_SEEK_RELATIVE_ON_READ);
        if (const std::optional<PlayerState::FollowUp> next = m_player.followUp();
            next && next->at < m_clipRoom)
            m_pa.stream_write(m_stream, next->samples.data(),
                              std::min(next->samples.size(), m_clipRoom - next->at), nullptr,
                              std::int64_t(next->at), PA_SEEK_RELATIVE_ON_READ);
        flush();
    }

    void closeOrPause() override
    {
        if (!m_paused)
            cork(true);
        flush();
    }

    bool hasEvents() const override { return true; }

    void serveFor(std::chrono::milliseconds wait) override
    {
        if (m_pa.mainloop_prepare(m_loop, wait.count() < 0 ? -1 : int(wait.count()) * 1000) >= 0 &&
            m_pa.mainloop_poll(m_loop) >= 0)
            m_pa.mainloop_dispatch(m_loop);
        if (!lost() && !m_paused) {
            advance();
            refill();
            flush();
        }
    }

    void wake() override { eventfd_write(m_wakeFd, 1); }

    int bufferFrames() const override { return m_latencyFrames; }

private:
    bool lost() const
    {
        return m_pa.context_get_state(m_context) != PA_CONTEXT_READY ||
               m_pa.stream_get_state(m_stream) != PA_STREAM_READY;
    }

    Opened fail(const char *why)
    {
        m_failure = why;
        return Opened::No;
    }

    // With the client library's own words for its last error.
    Opened failWithError(const char *why)
    {
        m_failure = QByteArray(why) + ": " + m_pa.strerror(m_pa.context_errno(m_context));
        return Opened::No;
    }

    template <typename Done> bool runUntil(Clock::time_point deadline, Done done)
    {
        while (!done()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            if (m_pa.mainloop_prepare(m_loop, int(left.count())) < 0 ||
                m_pa.mainloop_poll(m_loop) < 0 || m_pa.mainloop_dispatch(m_loop) < 0)
                return false;
        }
        return true;
    }

    bool contextSettled() const
    {
        const pa_context_state_t state = m_pa.context_get_state(m_context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    }

    bool streamSettled() const
    {
        const pa_stream_state_t state = m_pa.stream_get_state(m_stream);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    }

    // Whole frames, at least one.
    std::size_t bytesFor(std::chrono::microseconds duration) const
    {
        const std::int64_t frames = duration.count() * m_rate / 1000000;
        return std::size_t(std::max<std::int64_t>(frames, 1)) * m_frameBytes;
    }

    // Moves the player on by the time played since the last call.
    void advance()
    {
        const Clock::time_point now = Clock::now();
        const auto played =
            std::chrono::duration_cast<std::chrono::microseconds>(now - m_lastAdvance).count() *
            m_rate / 1000000;
        m_lastAdvance += std::chrono::microseconds(played * 1000000 / m_rate);
        m_player.advance(std::size_t(played) * m_frameBytes);
    }

    // Tops the queue of silence up to what the server asks for.
    void refill()
    {
        const std::size_t wanted = m_pa.stream_writable_size(m_stream);
        if (wanted == std::size_t(-1) || wanted < m_frameBytes)
            return;
        const std::size_t bytes = wanted - wanted % m_frameBytes;
        if (m_silenceBlock.size() < bytes)
            m_silenceBlock.assign(bytes, m_silence);
        m_pa.stream_write(m_stream, m_silenceBlock.data(), bytes, nullptr, 0, PA_SEEK_RELATIVE);
    }

    void cork(bool on)
    {
        if (pa_operation *operation = m_pa.stream_cork(m_stream, on ? 1 : 0, nullptr, nullptr))
            m_pa.operation_unref(operation);
        m_paused = on;
    }

    // Sends what was written without waiting for the next serveFor().
    void flush() { m_pa.mainloop_iterate(m_loop, 0, nullptr); }

    const PulseLibrary &m_pa;
    PlayerState &m_player;
    const std::size_t m_frameBytes;
    const int m_rate;
    const std::uint8_t m_silence;
    const int m_wakeFd; // wake(): counts up until the loop reads it
    pa_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    std::vector<std::uint8_t> m_silenceBlock;
    std::size_t m_clipRoom = 0; // the most of a clip the queue takes
    Clock::time_point m_lastAdvance;
    int m_latencyFrames = 0;
    bool m_paused = false;
    QByteArray m_failure;
};

} // namespace

ServerOpening openPulseOutput(PlayerState &player, const SoundFormat &format,
                              const QByteArray &appName, std::chrono::milliseconds timeout,
                              bool evenOnPipeWire)
{
    using Outcome = ServerOpening::Outcome;
    const PulseLibrary *pa = pulseLibrary();
    if (pa == nullptr)
        return {nullptr, Outcome::NoLibrary, QByteArrayLiteral("no PulseAudio client library")};
    auto output = std::make_unique<PulseOutput>(*pa, player, format);
    switch (output->open(format, appName, timeout, evenOnPipeWire)) {
    case Opened::Yes:
        return {std::move(output), Outcome::Opened, {}};
    case Opened::PipeWire:
        return {nullptr, Outcome::PipeWireAnswered, QByteArrayLiteral("PipeWire answers")};
    case Opened::No:
        break;
    }
    return {nullptr, Outcome::Failed, output->failure()};
}
