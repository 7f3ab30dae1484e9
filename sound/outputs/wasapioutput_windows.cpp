// Windows' audio engine in shared mode (WASAPI), fed by the output's thread itself.
#include "sound/outputs/systemoutput.h"

#include "sound/logging.h"

#include <windows.h>

#include <audioclient.h>
#include <avrt.h>
#include <ksmedia.h>
#include <mmdeviceapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <utility>

namespace {

// Releases the interface it holds.
template <typename T> class Com final
{
public:
    Com() = default;
    ~Com() { reset(); }
    Com(const Com &) = delete;
    Com &operator=(const Com &) = delete;
    Com(Com &&other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    Com &operator=(Com &&other) noexcept
    {
        reset();
        m_p = std::exchange(other.m_p, nullptr);
        return *this;
    }

    T *operator->() const { return m_p; }
    T *get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // For a function that hands out a new reference.
    T **put()
    {
        reset();
        return &m_p;
    }
    void **putVoid() { return reinterpret_cast<void **>(put()); }
    void reset()
    {
        if (m_p != nullptr)
            std::exchange(m_p, nullptr)->Release();
    }

private:
    T *m_p = nullptr;
};

// COM for the calling thread, multithreaded where the thread has not chosen yet; a thread that
// runs an apartment of its own already (a window's) keeps it.
class ComScope final
{
public:
    ComScope() : m_owned(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ~ComScope()
    {
        if (m_owned)
            CoUninitialize();
    }
    ComScope(const ComScope &) = delete;
    ComScope &operator=(const ComScope &) = delete;

private:
    const bool m_owned;
};

struct MixFormat final
{
    WAVEFORMATEX *format = nullptr;
    ~MixFormat() { CoTaskMemFree(format); }
};

QByteArray hresult(HRESULT result)
{
    return "0x" + QByteArray::number(quint32(result), 16);
}

HRESULT createEnumerator(Com<IMMDeviceEnumerator> &devices)
{
    return CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                            __uuidof(IMMDeviceEnumerator), devices.putVoid());
}

// The default output device's audio client, not yet initialised.
HRESULT activateClient(IMMDeviceEnumerator *devices, Com<IAudioClient> &client)
{
    Com<IMMDevice> device;
    HRESULT result = devices->GetDefaultAudioEndpoint(eRender, eConsole, device.put());
    if (FAILED(result))
        return result;
    return device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client.putVoid());
}

// Windows' news of a new default output device (headphones plugged in, a choice in the sound
// settings): a stream stays on the device it was opened on, so the output then counts as lost,
// and the next key opens the new default. Called on a thread of Windows'.
class DeviceWatch final : public IMMNotificationClient
{
public:
    explicit DeviceWatch(HANDLE wake) : m_wake(wake) {}

    bool moved() const { return m_moved.load(); }

    // Owned by the output, which unregisters it before it goes.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **out) override
    {
        if (IsEqualIID(id, __uuidof(IUnknown)) || IsEqualIID(id, __uuidof(IMMNotificationClient))) {
            *out = static_cast<IMMNotificationClient *>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR) override
    {
        if (flow == eRender && role == eConsole && !m_moved.exchange(true)) {
            qCInfo(lcSound, "WASAPI: the default output device changed; the next key opens it");
            SetEvent(m_wake);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) override
    {
        return S_OK;
    }

private:
    const HANDLE m_wake;
    std::atomic<bool> m_moved{false};
};

std::optional<SoundFormat> soundFormatOf(const WAVEFORMATEX &wave)
{
    bool isFloat = wave.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
    bool isPcm = wave.wFormatTag == WAVE_FORMAT_PCM;
    int bits = wave.wBitsPerSample;
    if (wave.wFormatTag == WAVE_FORMAT_EXTENSIBLE && wave.cbSize >= 22) {
        const auto &extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE &>(wave);
        isFloat = IsEqualGUID(extensible.SubFormat, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);
        isPcm = IsEqualGUID(extensible.SubFormat, KSDATAFORMAT_SUBTYPE_PCM);
    }
    if (wave.nChannels < 1 || wave.nSamplesPerSec < 1)
        return std::nullopt;
    const int rate = int(wave.nSamplesPerSec);
    if (isFloat && bits == 32)
        return SoundFormat{SampleFormat::Float32, rate, wave.nChannels};
    if (isPcm && (bits == 8 || bits == 16 || bits == 32))
        return SoundFormat{bits == 8    ? SampleFormat::Unsigned8
                           : bits == 16 ? SampleFormat::Signed16
                                        : SampleFormat::Signed32,
                           rate, wave.nChannels};
    return std::nullopt; // packed 24-bit and the rest: the player has no such samples
}

WAVEFORMATEXTENSIBLE waveFormatOf(const SoundFormat &format, DWORD channelMask)
{
    WAVEFORMATEXTENSIBLE wave{};
    wave.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    wave.Format.nChannels = WORD(format.channels);
    wave.Format.nSamplesPerSec = DWORD(format.frequency);
    wave.Format.wBitsPerSample = WORD(8 * format.sampleBytes());
    wave.Format.nBlockAlign = WORD(format.frameBytes());
    wave.Format.nAvgBytesPerSec = DWORD(format.frequency * format.frameBytes());
    wave.Format.cbSize = sizeof wave - sizeof wave.Format;
    wave.Samples.wValidBitsPerSample = wave.Format.wBitsPerSample;
    wave.dwChannelMask = format.channels == 1   ? SPEAKER_FRONT_CENTER
                         : format.channels == 2 ? SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT
                                                : channelMask;
    wave.SubFormat = format.sample == SampleFormat::Float32 ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT
                                                            : KSDATAFORMAT_SUBTYPE_PCM;
    return wave;
}

constexpr REFERENCE_TIME HundredNsPerSecond = 10000000;

// Windows' multimedia scheduling for the output's thread while the stream is open.
class AudioThreadPriority final
{
public:
    AudioThreadPriority() : m_task(AvSetMmThreadCharacteristicsW(L"Pro Audio", &m_index)) {}
    ~AudioThreadPriority()
    {
        if (m_task != nullptr)
            AvRevertMmThreadCharacteristics(m_task);
    }
    AudioThreadPriority(const AudioThreadPriority &) = delete;
    AudioThreadPriority &operator=(const AudioThreadPriority &) = delete;

private:
    DWORD m_index = 0;
    HANDLE m_task;
};

// The stream stays initialised for as long as the program runs, but runs only while a sound
// does: a key starts it afresh (Stop, Reset, its first samples written, Start), so a new sound
// never waits behind anything queued, and silence that a late refill left queued in the audio
// layer (winepulse keeps it there until Reset) delays at most the sound it happened in. While
// running it keeps about one and a half of the engine's periods queued, topped up at each of the
// engine's requests; once the sound has played out it stops, and the thread sleeps until a key.
class WasapiOutput final : public AudioOutput
{
public:
    WasapiOutput(PlayerState &player, const SoundFormat &format)
        : m_player(player), m_frameBytes(UINT32(format.frameBytes())),
          m_wake(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
          m_ready(CreateEventW(nullptr, FALSE, FALSE, nullptr)), m_watch(m_wake)
    {}

    ~WasapiOutput() override
    {
        if (m_watching)
            m_devices->UnregisterEndpointNotificationCallback(&m_watch);
        if (m_client && m_started)
            m_client->Stop();
        m_render.reset();
        m_client.reset();
        m_devices.reset();
        if (m_underflows > 0)
            qCInfo(lcSound, "WASAPI: closed after %d underflows", m_underflows);
        for (HANDLE event : {m_wake, m_ready})
            if (event != nullptr)
                CloseHandle(event);
    }

    // Empty when it opened, else why not.
    QByteArray open(const SoundFormat &format)
    {
        if (m_wake == nullptr || m_ready == nullptr)
            return "no events";
        HRESULT result = createEnumerator(m_devices);
        if (FAILED(result))
            return "no device enumerator (" + hresult(result) + ")";
        result = activateClient(m_devices.get(), m_client);
        if (FAILED(result))
            return "no default output device (" + hresult(result) + ")";
        MixFormat mix;
        result = m_client->GetMixFormat(&mix.format);
        if (FAILED(result))
            return "no mix format (" + hresult(result) + ")";
        const std::optional<SoundFormat> mixed = soundFormatOf(*mix.format);
        const bool exact = mixed && *mixed == format;
        const DWORD mask = mix.format->wFormatTag == WAVE_FORMAT_EXTENSIBLE
                               ? reinterpret_cast<WAVEFORMATEXTENSIBLE *>(mix.format)->dwChannelMask
                               : 0;
        const WAVEFORMATEXTENSIBLE own = waveFormatOf(format, mask);
        const WAVEFORMATEX *wave = exact ? mix.format : &own.Format;

        m_how = exact ? QByteArrayLiteral("the device's own format")
                      : QByteArrayLiteral("the player's format, converted by Windows");
        UINT32 period = 0;
        const QByteArray lowLatency = exact ? initializeLowLatency(*wave, &period)
                                            : QByteArrayLiteral("not the device's format");
        if (!m_client) {
            result = activateClient(m_devices.get(), m_client);
            if (FAILED(result))
                return "no default output device (" + hresult(result) + ")";
        }
        if (period == 0) {
            // A client left over from a refused attempt cannot be initialised again.
            const DWORD convert = exact ? 0
                                        : AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM |
                                              AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY;
            result = m_client->Initialize(AUDCLNT_SHAREMODE_SHARED,
                                          AUDCLNT_STREAMFLAGS_EVENTCALLBACK |
                                              AUDCLNT_STREAMFLAGS_NOPERSIST | convert,
                                          0, 0, wave, nullptr);
            if (FAILED(result))
                return "the stream was refused (" + hresult(result) + ")";
            REFERENCE_TIME engine = 0;
            if (FAILED(m_client->GetDevicePeriod(&engine, nullptr)) || engine <= 0)
                engine = HundredNsPerSecond / 100;
            period = UINT32(engine * format.frequency / HundredNsPerSecond);
            m_how += ", IAudioClient (IAudioClient3: " + lowLatency + ")";
        } else {
            m_how += ", IAudioClient3";
        }
        UINT32 buffer = 0;
        result = m_client->GetBufferSize(&buffer);
        if (FAILED(result) || buffer == 0)
            return "no buffer (" + hresult(result) + ")";
        m_period = std::max<UINT32>(period, 1);
        m_queued = std::min(buffer, m_period + m_period / 2);
        result = m_client->SetEventHandle(m_ready);
        if (FAILED(result))
            return "no event (" + hresult(result) + ")";
        result = m_client->GetService(__uuidof(IAudioRenderClient), m_render.putVoid());
        if (FAILED(result))
            return "no render client (" + hresult(result) + ")";
        m_watching = SUCCEEDED(m_devices->RegisterEndpointNotificationCallback(&m_watch));
        m_how += ", " + QByteArray::number(format.frequency) + " Hz, " +
                 QByteArray::number(format.channels) + " channels, period " +
                 QByteArray::number(1000.0 * m_period / format.frequency, 'f', 1) + " ms, " +
                 QByteArray::number(1000.0 * m_queued / format.frequency, 'f', 1) +
                 " ms queued of a " +
                 QByteArray::number(1000.0 * buffer / format.frequency, 'f', 1) + " ms buffer";
        return {};
    }

    const QByteArray &how() const { return m_how; }

    const char *name() const override { return "WASAPI"; }

    State state() const override { return m_started ? State::Running : State::Paused; }

    void observe(OutputObservation &seen) const override
    {
        seen.reportsPlaying = !m_lost && !m_watch.moved();
        seen.reportsLoss = true;
    }

    void play() override
    {
        if (!m_lost && startsNewSound())
            rearm();
    }

    void closeOrPause() override { stop(); }

    bool hasEvents() const override { return true; }

    void serveFor(std::chrono::milliseconds wait) override
    {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline = Clock::now() + wait;
        for (;;) {
            DWORD timeout = INFINITE;
            if (wait.count() >= 0) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                timeout = DWORD(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
            }
            const HANDLE events[] = {m_wake, m_ready};
            const DWORD woken = WaitForMultipleObjects(2, events, FALSE, timeout);
            if (woken != WAIT_OBJECT_0 + 1)
                return; // a key or the loop's own wake-up, the time up, or a failed wait
            if (m_started && !m_lost)
                refill();
        }
    }

    void wake() override { SetEvent(m_wake); }

    int bufferFrames() const override { return int(m_queued); }

private:
    // IAudioClient3's shared stream with the shortest period the engine offers (at least 2 ms):
    // *period set on success, else the reason.
    QByteArray initializeLowLatency(const WAVEFORMATEX &wave, UINT32 *period)
    {
        Com<IAudioClient3> client;
        HRESULT result = m_client->QueryInterface(__uuidof(IAudioClient3), client.putVoid());
        if (FAILED(result))
            return "not offered";
        UINT32 standard = 0, fundamental = 0, shortest = 0, longest = 0;
        result =
            client->GetSharedModeEnginePeriod(&wave, &standard, &fundamental, &shortest, &longest);
        if (FAILED(result))
            return result == E_NOTIMPL ? QByteArrayLiteral("E_NOTIMPL") : hresult(result);
        UINT32 chosen = shortest;
        while (fundamental > 0 && chosen < wave.nSamplesPerSec / 500 &&
               chosen + fundamental <= longest)
            chosen += fundamental;
        result = client->InitializeSharedAudioStream(AUDCLNT_STREAMFLAGS_EVENTCALLBACK, chosen,
                                                     &wave, nullptr);
        if (FAILED(result)) {
            m_client.reset(); // refused once, it cannot be initialised otherwise
            return hresult(result);
        }
        *period = chosen;
        return {};
    }

    // Takes the player's request: true when it starts a clip from its beginning, which then goes
    // out from the next samples written. A request that only drops the phrase that was to follow
    // the clip sounding leaves the stream as it is: what is queued is still that clip.
    bool startsNewSound()
    {
        const PlayerState::Reading reading(m_player);
        return !m_player.start().empty() && m_player.positionFrames() == 0;
    }

    bool check(HRESULT result, const char *what)
    {
        if (SUCCEEDED(result))
            return true;
        if (!std::exchange(m_lost, true))
            qCInfo(lcSound, "WASAPI: %s failed (%s)", what, hresult(result).constData());
        return false;
    }

    void rearm()
    {
        if (m_started)
            m_client->Stop();
        m_started = false;
        if (!check(m_client->Reset(), "Reset"))
            return;
        m_silenceWritten = 0;
        if (!write(m_queued) || !check(m_client->Start(), "Start"))
            return;
        m_started = true;
    }

    void stop()
    {
        if (m_started)
            m_client->Stop();
        m_started = false;
    }

    // At each of the engine's requests: the queue topped up to about a period and a half; a new
    // sound asked for meanwhile starts afresh instead. Once the sound has played out, the stream
    // stops.
    void refill()
    {
        if (startsNewSound()) {
            rearm();
            return;
        }
        UINT32 padding = 0;
        if (!check(m_client->GetCurrentPadding(&padding), "GetCurrentPadding"))
            return;
        if (padding == 0 && m_player.sounding()) {
            // The queue ran dry inside a sound: it is heard with a gap, or late.
            ++m_underflows;
            qCInfo(lcSound, "WASAPI: underflow %d, the queue ran dry inside a sound", m_underflows);
        }
        if (!m_player.sounding() && m_silenceWritten >= m_queued + m_period) {
            stop();
            return;
        }
        if (padding < m_queued)
            write(m_queued - padding);
    }

    bool write(UINT32 frames)
    {
        BYTE *data = nullptr;
        if (!check(m_render->GetBuffer(frames, &data), "GetBuffer"))
            return false;
        const PlayerState::Reading reading(m_player);
        const std::size_t left = m_player.framesLeft();
        m_player.render(data, std::size_t(frames) * m_frameBytes);
        m_silenceWritten += UINT32(frames - std::min<std::size_t>(frames, left));
        return check(m_render->ReleaseBuffer(frames, 0), "ReleaseBuffer");
    }

    PlayerState &m_player;
    const UINT32 m_frameBytes;
    const HANDLE m_wake;  // set by wake()
    const HANDLE m_ready; // set by the engine at each period
    ComScope m_com;
    AudioThreadPriority m_priority;
    DeviceWatch m_watch;
    bool m_watching = false;
    Com<IMMDeviceEnumerator> m_devices;
    Com<IAudioClient> m_client;
    Com<IAudioRenderClient> m_render;
    UINT32 m_period = 0;         // frames the engine takes at each request
    UINT32 m_queued = 0;         // frames kept queued while running
    UINT32 m_silenceWritten = 0; // frames of silence written after the sound since the last start
    bool m_started = false;
    bool m_lost = false;
    int m_underflows = 0;
    QByteArray m_how;
};

} // namespace

SystemOpening openSystemOutput(PlayerState &player, const SoundFormat &format)
{
    auto output = std::make_unique<WasapiOutput>(player, format);
    const QByteArray failure = output->open(format);
    if (!failure.isEmpty())
        return {nullptr, true, "WASAPI: " + failure};
    QByteArray how = output->how();
    return {std::move(output), true, std::move(how)};
}

std::optional<SoundFormat> systemMixFormat()
{
    const ComScope com;
    Com<IMMDeviceEnumerator> devices;
    Com<IAudioClient> client;
    MixFormat mix;
    if (FAILED(createEnumerator(devices)) || FAILED(activateClient(devices.get(), client)) ||
        FAILED(client->GetMixFormat(&mix.format)))
        return std::nullopt;
    return soundFormatOf(*mix.format);
}
