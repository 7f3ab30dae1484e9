#include "sound/soundclip.h"

#include "sound/outputpolicy.h"
#include "sound/sdlaudio.h"
#include "sound/wavefile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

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

// Both texts go into one arg() call, which replaces them in a single pass: a "%2" inside a file
// name is not mistaken for the place of the reason.
QString openFailure(const QString &fileName, const QString &reason)
{
    return QStringLiteral("「%1」を開けません。\n理由: %2").arg(fileName, reason);
}

// The decoder allocates what a chunk header claims before reading it, so a short file claiming
// gigabytes would take gigabytes. Cuts every claimed size down to the bytes really there.
void clampChunkSizes(QByteArray &wave)
{
    const auto clampAt = [&wave](qsizetype at) {
        const qsizetype available = wave.size() - at - 4;
        const quint32 claimed = qFromLittleEndian<quint32>(wave.constData() + at);
        if (claimed > quint64(available))
            qToLittleEndian(quint32(available), wave.data() + at);
        return qsizetype(qFromLittleEndian<quint32>(wave.constData() + at));
    };
    if (wave.size() < 12 || !wave.startsWith("RIFF"))
        return;
    clampAt(4);
    for (qsizetype at = 12; at + 8 <= wave.size();) {
        const qsizetype length = clampAt(at + 4);
        at += 8 + length + (length & 1);
    }
}

// Any wave file the sound library can read (compressed ones too), loading the library first.
bool decodeWithSdl(const QByteArray &wave, SDL_AudioSpec *format,
                   std::vector<std::uint8_t> *samples, QString *reason)
{
    const SdlAudio *sdl = sdlAudio(reason);
    if (sdl == nullptr)
        return false;
    SDL_RWops *source = sdl->RWFromConstMem(wave.constData(), int(wave.size()));
    if (source == nullptr) {
        *reason =
            QStringLiteral("読み込めません（%1）").arg(QString::fromLocal8Bit(sdl->GetError()));
        return false;
    }
    Uint8 *buffer = nullptr;
    Uint32 length = 0;
    if (sdl->LoadWAV_RW(source, 1, format, &buffer, &length) == nullptr) {
        *reason = QStringLiteral("音声ファイル（WAV）として読めません（%1）")
                      .arg(QString::fromLocal8Bit(sdl->GetError()));
        return false;
    }
    samples->assign(buffer, buffer + length);
    sdl->FreeWAV(buffer);
    return true;
}

} // namespace

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds since(Clock::time_point then)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - then);
}

} // namespace

struct SoundClip::Output final
{
    Output(std::unique_ptr<ClipCursor> clip, const SDL_AudioSpec &clipFormat)
        : cursor(std::move(clip)), format(clipFormat)
    {}

    void run();
    OutputObservation observe(bool key, Clock::time_point keyAt) const;
    bool openAgain();
    bool initAudio();
    bool open();
    void close();
    void shutDownAudio();
    static void SDLCALL fill(void *self, Uint8 *stream, int length);

    const std::unique_ptr<ClipCursor> cursor;
    const SDL_AudioSpec format;
    std::thread thread;
    QByteArray appName; // set before the thread starts

    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;                    // under mutex
    bool keyPending = false;                  // under mutex
    bool finished = false;                    // under mutex
    Clock::time_point lastKey = Clock::now(); // under mutex

    // Only the output's thread opens and closes the device; the others just look.
    std::atomic<SDL_AudioDeviceID> device{0};
    std::atomic<int> bufferFrames{0};
    std::atomic<Clock::rep> lastFill{0};
    Clock::rep openedAt = 0;       // the output's thread only
    const SdlAudio *sdl = nullptr; // the output's thread only
    bool audioInitialised = false; // the output's thread only
    bool pipeWire = false;         // the output's thread only: SDL runs its PipeWire driver
    bool driverPolls = false;      // the output's thread only: see initAudio()
};

std::unique_ptr<SoundClip> SoundClip::load(const QString &fileName, QString *error)
{
    const QFileInfo info(fileName);
    if (!info.exists()) {
        *error = openFailure(fileName, QStringLiteral("ファイルが見つかりません"));
        return nullptr;
    }
    if (!info.isFile()) {
        *error = openFailure(fileName, QStringLiteral("ふつうのファイルではありません"));
        return nullptr;
    }
    if (info.size() > MaxFileBytes) {
        *error = openFailure(fileName, QStringLiteral("ファイルが大きすぎます（64 MB まで）"));
        return nullptr;
    }

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *error =
            openFailure(fileName, QStringLiteral("読み込めません（%1）").arg(file.errorString()));
        return nullptr;
    }
    QByteArray wave = file.read(MaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError || wave.size() > MaxFileBytes) {
        *error = openFailure(fileName,
                             wave.size() > MaxFileBytes
                                 ? QStringLiteral("ファイルが大きすぎます（64 MB まで）")
                                 : QStringLiteral("読み込めません（%1）").arg(file.errorString()));
        return nullptr;
    }
    file.close();
    clampChunkSizes(wave);

    QString reason;
    SDL_AudioSpec format{};
    std::vector<std::uint8_t> samples;
    if (std::optional<PlainWave> plain = decodePlainWave(wave)) {
        constexpr SDL_AudioFormat formats[] = {AUDIO_U8, AUDIO_S16LSB, AUDIO_S32LSB, AUDIO_F32LSB};
        format.format = formats[int(plain->sample)];
        format.freq = plain->frequency;
        format.channels = Uint8(plain->channels);
        format.silence = plain->silence();
        samples = std::move(plain->samples);
    } else if (!decodeWithSdl(wave, &format, &samples, &reason)) {
        *error = openFailure(fileName, reason);
        return nullptr;
    }
    const std::size_t frameBytes =
        std::size_t(SDL_AUDIO_BITSIZE(format.format) / 8) * format.channels;
    auto cursor = std::make_unique<ClipCursor>(std::move(samples), frameBytes, format.silence);
    return std::unique_ptr<SoundClip>(
        new SoundClip(std::make_shared<Output>(std::move(cursor), format)));
}

void SoundClip::Output::run()
{
    sdl = sdlAudio(nullptr);
    if (sdl == nullptr) {
        // Without the sound library the program types on quietly.
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return stopping; });
        finished = true;
        wake.notify_all();
        return;
    }
    // SDL would otherwise turn SIGINT and SIGTERM into events nobody reads, and the program
    // could no longer be ended by logout, kill or a terminal's Ctrl+C.
    sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The name sound settings show for the stream; SDL's PipeWire driver would say "SDL
    // Application".
    if (!appName.isEmpty())
        sdl->SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, appName.constData());
    std::unique_lock lock(mutex);
    keyPending = true; // the output is made ready for the first key
    lastKey = Clock::now();
    while (!stopping) {
        const bool key = std::exchange(keyPending, false);
        const Clock::time_point keyAt = lastKey;
        lock.unlock();
        const OutputDecision next = decideOutput(observe(key, keyAt));
        switch (next.step) {
        case OutputStep::WaitForKey:
        case OutputStep::Keep:
            break;
        case OutputStep::Open:
            openAgain(); // if that fails, the press stays silent
            break;
        case OutputStep::CloseQuiet:
            close();
            break;
        case OutputStep::CloseLost:
        case OutputStep::ReopenLost:
            close();
            cursor->finish(); // cut off by the loss: the next key plays it afresh
            if (next.step == OutputStep::ReopenLost)
                openAgain();
            break;
        }
        if (next.shutDownAudio)
            shutDownAudio();
        lock.lock();
        if (device != 0)
            wake.wait_for(lock, OutputPolicy::CheckEvery,
                          [this] { return stopping || keyPending; });
        else
            wake.wait(lock, [this] { return stopping || keyPending; });
    }
    lock.unlock();
    close();
    shutDownAudio();
    sdl->TLSCleanup(); // SDL's per-thread data (its error text) of a thread SDL did not start
    lock.lock();
    finished = true;
    wake.notify_all();
}

OutputObservation SoundClip::Output::observe(bool key, Clock::time_point keyAt) const
{
    OutputObservation seen;
    seen.key = key;
    seen.open = device != 0;
    seen.sounding = cursor->sounding();
    seen.driverPolls = driverPolls;
    seen.sinceKey = since(keyAt);
    if (seen.open) {
        seen.reportsPlaying = sdl->GetAudioDeviceStatus(device) == SDL_AUDIO_PLAYING;
        const Clock::rep filled = lastFill.load();
        seen.callbackRan = filled != openedAt;
        seen.sinceFill = since(Clock::time_point(Clock::duration(filled)));
    }
    return seen;
}

bool SoundClip::Output::openAgain()
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!audioInitialised) {
            audioInitialised = initAudio();
            // SDL's ALSA driver looks for new devices ten times a second for as long as its
            // audio part runs, closed output or not.
            driverPolls = audioInitialised && qstrcmp(sdl->GetCurrentAudioDriver(), "alsa") == 0;
        }
        if (audioInitialised && open())
            return true;
        // SDL may have settled on another driver while the sound server was away, or keep a
        // dead connection to it: its audio part starts afresh before the second attempt.
        shutDownAudio();
    }
    return false;
}

bool SoundClip::Output::initAudio()
{
    // Where PipeWire serves the sound, its own protocol is used, not the PulseAudio one SDL
    // picks first: PipeWire's PulseAudio layer keeps three of its 5 ms requests queued ahead of
    // a stream (about 16 ms before a new sample is heard), its own streams one graph cycle. A
    // PipeWire that has no output of its own (one that only serves video next to PulseAudio)
    // is passed over. A driver named in SDL_AUDIODRIVER is left as it is: the hint is refused.
    if (sdl->SetHint(SDL_HINT_AUDIODRIVER, "pipewire")) {
        pipeWire = sdl->InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (pipeWire && sdl->GetNumAudioDevices(0) > 0)
            return true;
        if (pipeWire)
            sdl->QuitSubSystem(SDL_INIT_AUDIO);
        pipeWire = false;
        sdl->SetHint(SDL_HINT_AUDIODRIVER, ""); // SDL's own order of drivers
    }
    return sdl->InitSubSystem(SDL_INIT_AUDIO) == 0;
}

bool SoundClip::Output::open()
{
    SDL_AudioSpec wanted = format;
    wanted.samples =
        bufferFramesFor(format.freq, pipeWire ? PipeWireBuffersPerSecond : BuffersPerSecond);
    wanted.callback = &Output::fill;
    wanted.userdata = this;
    SDL_AudioSpec granted{};
    openedAt = Clock::now().time_since_epoch().count();
    lastFill = openedAt;
    // No changes allowed: SDL converts the clip's own format to whatever the device needs, so
    // the cursor can hand out the decoded bytes as they are.
    const SDL_AudioDeviceID opened = sdl->OpenAudioDevice(nullptr, 0, &wanted, &granted, 0);
    if (opened == 0)
        return false;
    bufferFrames = granted.samples;
    device = opened;
    sdl->PauseAudioDevice(opened, 0);
    return true;
}

void SoundClip::Output::close()
{
    if (device != 0)
        sdl->CloseAudioDevice(device.exchange(0));
}

void SoundClip::Output::shutDownAudio()
{
    if (audioInitialised)
        sdl->QuitSubSystem(SDL_INIT_AUDIO);
    audioInitialised = false;
}

void SDLCALL SoundClip::Output::fill(void *self, Uint8 *stream, int length)
{
    auto *output = static_cast<Output *>(self);
    output->lastFill.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    output->cursor->render(stream, std::size_t(length));
}

SoundClip::SoundClip(std::shared_ptr<Output> output) : m_output(std::move(output)) {}

SoundClip::~SoundClip()
{
    if (!m_output->thread.joinable())
        return;
    std::unique_lock lock(m_output->mutex);
    m_output->stopping = true;
    m_output->wake.notify_all();
    const bool finished =
        m_output->wake.wait_for(lock, SoundClip::ExitWait, [this] { return m_output->finished; });
    lock.unlock();
    if (finished) {
        m_output->thread.join();
    } else {
        // Stuck in a sound server that no longer answers: the program ends without it. The
        // thread keeps its share of the output alive.
        m_output->thread.detach();
    }
}

void SoundClip::startOutput()
{
    if (m_output->thread.joinable())
        return;
    m_output->appName = QCoreApplication::applicationName().toUtf8();
    m_output->thread = std::thread([output = m_output] { output->run(); });
}

void SoundClip::play()
{
    startOutput();
    m_output->cursor->requestPlay();
    {
        const std::lock_guard lock(m_output->mutex);
        m_output->keyPending = true;
        m_output->lastKey = Clock::now();
    }
    m_output->wake.notify_one();
}

bool SoundClip::hasOutput() const
{
    return m_output->device != 0;
}

const SDL_AudioSpec &SoundClip::format() const
{
    return m_output->format;
}

int SoundClip::outputBufferFrames() const
{
    return m_output->bufferFrames;
}

const ClipCursor &SoundClip::cursor() const
{
    return *m_output->cursor;
}
