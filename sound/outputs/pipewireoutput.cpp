// PipeWire's own stream interface, used where PipeWire serves the sound.
#include "sound/outputs/serveroutputs.h"

#include "core/programfiles.h"
#include "sound/outputs/runtimelibrary.h"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace {

// Plays the clip through a PipeWire stream, calling the client library through a table of
// functions looked up at run time. openPipeWireOutput() gets that table, builds the output and
// runs open(), which turns the loop itself until the stream is streaming, lost or out of time.
// From then on the loop turns only inside play(), closeOrPause() and serveFor(), while PipeWire's
// real-time thread calls process() to fill each buffer from the shared PlayerState. A lost
// connection shows up in m_failed or in the stream's state, which lost() puts together for
// observe(). wake() breaks a wait in serveFor() and shares a mutex with the loop's creation and
// end.
struct PipeWireLibrary final
{
    decltype(&pw_init) init;
    decltype(&pw_main_loop_new) main_loop_new;
    decltype(&pw_main_loop_get_loop) main_loop_get_loop;
    decltype(&pw_main_loop_destroy) main_loop_destroy;
    decltype(&pw_context_new) context_new;
    decltype(&pw_context_connect) context_connect;
    decltype(&pw_context_destroy) context_destroy;
    decltype(&pw_core_disconnect) core_disconnect;
    decltype(&pw_properties_new) properties_new;
    decltype(&pw_stream_new) stream_new;
    decltype(&pw_stream_add_listener) stream_add_listener;
    decltype(&pw_stream_connect) stream_connect;
    decltype(&pw_stream_get_state) stream_get_state;
    decltype(&pw_stream_dequeue_buffer) stream_dequeue_buffer;
    decltype(&pw_stream_queue_buffer) stream_queue_buffer;
    decltype(&pw_stream_set_active) stream_set_active;
    decltype(&pw_stream_update_properties) stream_update_properties;
    decltype(&pw_stream_destroy) stream_destroy;
};

// Each field is looked up under its own name with the library's prefix, so the two cannot drift.
void findPipeWireFunctions(PipeWireLibrary &functions, RuntimeSymbols &find)
{
// The field's name serves twice: POMU_FIND_PW(init) becomes find(functions.init, "pw_init").
#define POMU_FIND_PW(field) find(functions.field, "pw_" #field)
    POMU_FIND_PW(init);
    POMU_FIND_PW(main_loop_new);
    POMU_FIND_PW(main_loop_get_loop);
    POMU_FIND_PW(main_loop_destroy);
    POMU_FIND_PW(context_new);
    POMU_FIND_PW(context_connect);
    POMU_FIND_PW(context_destroy);
    POMU_FIND_PW(core_disconnect);
    POMU_FIND_PW(properties_new);
    POMU_FIND_PW(stream_new);
    POMU_FIND_PW(stream_add_listener);
    POMU_FIND_PW(stream_connect);
    POMU_FIND_PW(stream_get_state);
    POMU_FIND_PW(stream_dequeue_buffer);
    POMU_FIND_PW(stream_queue_buffer);
    POMU_FIND_PW(stream_set_active);
    POMU_FIND_PW(stream_update_properties);
    POMU_FIND_PW(stream_destroy);
#undef POMU_FIND_PW
}

// The lookup runs on the first call and its result is kept until the program ends, a failure too,
// so a later call does not try again. The table is static, so outputs can hold a reference to it.
const PipeWireLibrary *pipeWireLibrary()
{
    static const std::optional<PipeWireLibrary> loaded = [] {
        std::optional<PipeWireLibrary> functions =
            loadRuntimeFunctions<PipeWireLibrary>(QStringLiteral("pipewire-0.3"), 0,
                                                  &findPipeWireFunctions)
                .table;
        // pw_init() has to come before any other call into the library. Inside the static's
        // initialiser it runs once, and only when the functions were found.
        if (functions)
            functions->init(nullptr, nullptr);
        return functions;
    }();
    return loaded ? &*loaded : nullptr;
}

// Empty for a value outside the enumeration, which open() turns into a failure before it creates
// anything.
std::optional<spa_audio_format> sampleFormat(SampleFormat format)
{
    switch (format) {
    case SampleFormat::Unsigned8:
        return SPA_AUDIO_FORMAT_U8;
    case SampleFormat::Signed16:
        return SPA_AUDIO_FORMAT_S16_LE;
    case SampleFormat::Signed32:
        return SPA_AUDIO_FORMAT_S32_LE;
    case SampleFormat::Float32:
        return SPA_AUDIO_FORMAT_F32_LE;
    }
    return std::nullopt;
}

using Clock = std::chrono::steady_clock;

// The graph's cycle the stream asks for while it runs (2.7 ms): a key waits for the cycle under
// way, and its sound is out at the end of the next. Half of it wakes the program and the server
// twice as often for 1.3 ms less.
constexpr int CycleFrames = 128;
// The cycle while keys come in a rush (10.7 ms): a quarter of the wake-ups.
constexpr int RushCycleFrames = 512;

// The constructor connects nothing. Apart from wake(), the public calls that use the stream or the
// loop do not check them for null, so they need an open() that returned true.
class PipeWireOutput final : public AudioOutput
{
public:
    PipeWireOutput(const PipeWireLibrary &pw, PlayerState &player, const SoundFormat &format)
        : m_pw(pw), m_player(player), m_frameBytes(format.frameBytes())
    {}

    // Takes things down in the reverse order of their making, since the stream lives on the core,
    // the core on the context and the context on the loop. The null checks serve an open() that
    // stopped halfway.
    ~PipeWireOutput() override
    {
        if (m_stream != nullptr)
            m_pw.stream_destroy(m_stream);
        if (m_core != nullptr)
            m_pw.core_disconnect(m_core);
        if (m_context != nullptr)
            m_pw.context_destroy(m_context);
        if (m_loop != nullptr) {
            // Under the lock wake() finds either a live loop or null, never one being destroyed.
            std::lock_guard lock(m_loopMutex);
            m_pw.main_loop_destroy(std::exchange(m_loop, nullptr));
        }
    }

    // False: failure() says why.
    bool open(const SoundFormat &format, const QByteArray &appName,
              std::chrono::milliseconds timeout)
    {
        const std::optional<spa_audio_format> sample = sampleFormat(format.sample);
        if (!sample || format.channels < 1 || format.channels > int(SPA_AUDIO_MAX_CHANNELS))
            return fail("the clip's format is not one PipeWire takes");
        {
            std::lock_guard lock(m_loopMutex);
            m_loop = m_pw.main_loop_new(nullptr);
        }
        if (m_loop == nullptr)
            return fail("no main loop");
        pw_loop *loop = m_pw.main_loop_get_loop(m_loop);
        // The callback has nothing to do: the event's arrival alone ends the wait in
        // pw_loop_iterate(). The pw_loop functions and pw_core_add_listener() come from the
        // headers and call through the object itself, so the library table has no entries for
        // them.
        m_wakeEvent = pw_loop_add_event(
            loop, [](void *, std::uint64_t) {}, nullptr);
        // The real-time client configuration: its module gives the thread that renders each
        // cycle a real-time priority where the system allows it, so that a busy machine does
        // not make the stream miss cycles (each one a gap of silence in the clip). Without that
        // file, the plain configuration.
        m_context = m_pw.context_new(
            loop, m_pw.properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
        if (m_context == nullptr)
            m_context = m_pw.context_new(loop, nullptr, 0);
        if (m_context == nullptr)
            return fail("no context");
        m_core = m_pw.context_connect(m_context, nullptr, 0);
        if (m_core == nullptr)
            return fail("cannot connect");
        // Static because the listener keeps the pointer to this table rather than a copy. The same
        // holds for the stream's events below.
        static const pw_core_events coreEvents = [] {
            pw_core_events events{};
            events.version = PW_VERSION_CORE_EVENTS;
            events.error = [](void *self, std::uint32_t id, int, int, const char *) {
                // Only an error on the core itself means that the connection is gone. Trouble with
                // the stream shows in its own state, which lost() reads as well.
                if (id == PW_ID_CORE)
                    static_cast<PipeWireOutput *>(self)->m_failed = true;
            };
            return events;
        }();
        pw_core_add_listener(m_core, &m_coreListener, &coreEvents, this);

        m_frequency = format.frequency;
        const QByteArray latency = latencyProperty(m_cycleFrames);
        const QByteArray name = appName.isEmpty() ? programName.toUtf8() : appName;
        m_stream = m_pw.stream_new(
            m_core, "key sound",
            m_pw.properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback",
                                PW_KEY_MEDIA_ROLE, "Game", PW_KEY_NODE_LATENCY, latency.constData(),
                                PW_KEY_APP_NAME, name.constData(), nullptr));
        if (m_stream == nullptr)
            return fail("no stream");
        static const pw_stream_events streamEvents = [] {
            pw_stream_events events{};
            events.version = PW_VERSION_STREAM_EVENTS;
            events.process = [](void *self) { static_cast<PipeWireOutput *>(self)->process(); };
            return events;
        }();
        m_pw.stream_add_listener(m_stream, &m_streamListener, &streamEvents, this);

        // The format description is built inside this buffer and params points into it, so it has
        // to live until stream_connect() returns. Only the clip's own format is offered, which
        // lets process() hand out the clip's bytes unconverted.
        std::uint8_t buffer[1024];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        spa_audio_info_raw info{};
        info.format = *sample;
        info.rate = std::uint32_t(format.frequency);
        info.channels = format.channels;
        const spa_pod *params[] = {
            spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
        // MAP_BUFFERS gives process() memory it can write to, and RT_PROCESS has it called on the
        // real-time thread instead of from this loop.
        if (m_pw.stream_connect(m_stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                                pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT |
                                                PW_STREAM_FLAG_MAP_BUFFERS |
                                                PW_STREAM_FLAG_RT_PROCESS),
                                params, 1) < 0)
            return fail("cannot connect the stream");
        // Ready once the session manager has linked it to an output.
        const Clock::time_point deadline = Clock::now() + timeout;
        // The timeout covers only this wait, not the connecting before it. Each turn lasts at most
        // about 50 ms, so the deadline is noticed soon after it passes. lost() counts an
        // unconnected stream as lost, so the wait has to come after stream_connect().
        pw_loop_enter(loop);
        while (!lost() && m_pw.stream_get_state(m_stream, nullptr) != PW_STREAM_STATE_STREAMING &&
               Clock::now() < deadline)
            pw_loop_iterate(loop, 50);
        pw_loop_leave(loop);
        // Asked before the state, so that a refusal is not reported as a timeout.
        if (lost())
            return fail("the server refused the stream");
        if (m_pw.stream_get_state(m_stream, nullptr) != PW_STREAM_STATE_STREAMING)
            return fail("the stream was not linked to an output in time");
        return true;
    }

    const QByteArray &failure() const { return m_failure; }

    const char *name() const override { return "PipeWire"; }

    State state() const override { return m_paused ? State::Paused : State::Running; }

    void observe(OutputObservation &seen) const override
    {
        // A paused stream is still connected and so not lost, which makes this answer right for a
        // held output too.
        seen.reportsPlaying = !lost();
        seen.reportsLoss = true;
    }

    // The stream's cycles take the player's request themselves.
    void play() override
    {
        const Clock::time_point now = Clock::now();
        // Counted before inRush() is asked, so that this key can be the one that makes the rush.
        m_rush.key(now);
        if (m_paused) {
            m_pw.stream_set_active(m_stream, true);
            m_paused = false;
            // One turn without waiting sends the request now instead of at the next serveFor().
            iterate(0);
        }
        // Only the long cycle is chosen here; serveFor() goes back to the short one.
        if (m_rush.inRush(now))
            setCycle(RushCycleFrames);
    }

    // Always pauses and never closes: the stream stays connected but inactive, so play() only has
    // to activate it again.
    void closeOrPause() override
    {
        m_pw.stream_set_active(m_stream, false);
        m_paused = true;
        iterate(0);
    }

    bool hasEvents() const override { return true; }

    void serveFor(std::chrono::milliseconds wait) override
    {
        using std::chrono::milliseconds;
        // A negative wait means no time limit, so it too must be cut short here, or the long cycle
        // would stay until the next event. With the last key 40 ms ago and a Gap of 100 ms, a wait
        // of 500 ms becomes about 61 ms. Rounding up and adding 1 ms puts the wake-up after
        // endsAt(), not just before it, and a rush already over gives at most 1 ms.
        if (m_cycleFrames != CycleFrames) {
            // Short cycles again as soon as the rush ends, ready for a key after the pause.
            const milliseconds rushLeft = std::max(
                milliseconds(0),
                std::chrono::ceil<milliseconds>(m_rush.endsAt() - Clock::now()) + milliseconds(1));
            if (wait < milliseconds(0) || rushLeft < wait)
                wait = rushLeft;
        }
        iterate(int(wait.count()));
        // The clock is asked again because an event may have ended the wait while the rush still
        // goes on.
        if (m_cycleFrames != CycleFrames && !m_rush.inRush(Clock::now()))
            setCycle(CycleFrames);
    }

    void wake() override
    {
        std::lock_guard lock(m_loopMutex);
        if (m_loop != nullptr)
            pw_loop_signal_event(m_pw.main_loop_get_loop(m_loop), m_wakeEvent);
    }

    int bufferFrames() const override
    {
        // The cycle is counted at 48000 Hz and the result in frames of the clip: 128 at 44100 Hz
        // gives 117, rounded down.
        return int(std::int64_t(m_cycleFrames) * m_frequency / 48000);
    }

private:
    bool lost() const
    {
        // m_failed is never cleared, so an output once lost this way stays lost and a new one has
        // to be opened.
        if (m_failed)
            return true;
        const pw_stream_state state = m_pw.stream_get_state(m_stream, nullptr);
        return state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED;
    }

    // Cleans nothing up: what open() has made so far is left to the destructor.
    bool fail(const char *why)
    {
        m_failure = why;
        return false;
    }

    // A fraction of a second, so "128/48000" means the same time whatever the clip's own rate.
    static QByteArray latencyProperty(int frames) { return QByteArray::number(frames) + "/48000"; }

    // The graph takes the new cycle from the stream's latency at its next cycle or so.
    void setCycle(int frames)
    {
        // Spares the server an update for every further key of a rush.
        if (frames == m_cycleFrames)
            return;
        m_cycleFrames = frames;
        const QByteArray latency = latencyProperty(frames);
        // The item only points at the text in latency, which therefore has to outlive the update
        // call.
        const spa_dict_item item = SPA_DICT_ITEM_INIT(PW_KEY_NODE_LATENCY, latency.constData());
        const spa_dict properties = SPA_DICT_INIT(&item, 1);
        m_pw.stream_update_properties(m_stream, &properties);
    }

    // One turn of the loop: 0 handles what is ready without waiting, and a negative timeout waits
    // until something happens. Entering and leaving mark this thread as the one running the loop.
    void iterate(int timeoutMs)
    {
        pw_loop *loop = m_pw.main_loop_get_loop(m_loop);
        pw_loop_enter(loop);
        pw_loop_iterate(loop, timeoutMs);
        pw_loop_leave(loop);
    }

    // PipeWire's real-time thread, each cycle of the graph while the stream is active.
    void process()
    {
        pw_buffer *buffer = m_pw.stream_dequeue_buffer(m_stream);
        // No buffer is free, so this cycle is left out.
        if (buffer == nullptr)
            return;
        spa_data &data = buffer->buffer->datas[0];
        if (data.data == nullptr) {
            // Given back unfilled, or the stream would have one buffer fewer to work with.
            m_pw.stream_queue_buffer(m_stream, buffer);
            return;
        }
        // Whole frames only, or the channels would slip against each other: 8192 bytes with 6-byte
        // frames give 8190. A request of 128 such frames lowers that to 768, while a request of 0
        // names no amount and the buffer is filled.
        std::size_t bytes = data.maxsize - data.maxsize % m_frameBytes;
        if (buffer->requested > 0)
            bytes = std::min<std::size_t>(bytes, buffer->requested * m_frameBytes);
        // The chunk is declared to hold all these bytes, so render() has to fill every one, with
        // silence where no clip plays.
        m_player.render(static_cast<std::uint8_t *>(data.data), bytes);
        data.chunk->offset = 0;
        data.chunk->stride = int(m_frameBytes);
        data.chunk->size = std::uint32_t(bytes);
        m_pw.stream_queue_buffer(m_stream, buffer);
    }

    const PipeWireLibrary &m_pw;
    PlayerState &m_player;
    const std::size_t m_frameBytes;
    std::mutex m_loopMutex; // wake() against the loop's end
    pw_main_loop *m_loop = nullptr;
    // Belongs to the loop and goes with it.
    spa_source *m_wakeEvent = nullptr;
    pw_context *m_context = nullptr;
    pw_core *m_core = nullptr;
    pw_stream *m_stream = nullptr;
    // PipeWire links both hooks into its own lists by address, so the object must stay where it
    // was made; openPipeWireOutput() keeps it on the heap.
    spa_hook m_coreListener{};
    spa_hook m_streamListener{};
    int m_frequency = 48000;
    int m_cycleFrames = CycleFrames;
    KeyRush m_rush;
    std::atomic<bool> m_failed{false};
    // Starts false because open() succeeds only with a stream that is already streaming.
    bool m_paused = false;
    QByteArray m_failure;
};

} // namespace

// A missing library is told apart from a failed opening, which carries the reason from failure().
// After a failure the half-opened output is destroyed on return.
ServerOpening openPipeWireOutput(PlayerState &player, const SoundFormat &format,
                                 const QByteArray &appName, std::chrono::milliseconds timeout)
{
    using Outcome = ServerOpening::Outcome;
    const PipeWireLibrary *pw = pipeWireLibrary();
    if (pw == nullptr)
        return {nullptr, Outcome::NoLibrary, QByteArrayLiteral("no PipeWire client library")};
    auto output = std::make_unique<PipeWireOutput>(*pw, player, format);
    if (!output->open(format, appName, timeout))
        return {nullptr, Outcome::Failed, output->failure()};
    return {std::move(output), Outcome::Opened, {}};
}
